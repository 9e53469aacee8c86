#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;
class ViewController;

// The screen's root view. Its root controller's view fills it; presented controllers' views
// cover it in the order presented; alerts and action sheets stay in front of all.
//
// Touches (window coordinates): a touch goes to the view that hit testing finds, through the
// gesture recognisers of that view and its ancestors. A touch that moves more than
// kScrollSlop points, mostly along an axis a scroll view under it scrolls, becomes a drag of
// that scroll view instead: the view gets touchesCancelled and the scroll view follows the
// finger until it lifts. One touch at a time: a touch that begins while another lasts cancels
// it, unless either one's view takes exclusive touch, in which case the new touch is ignored.
class Window : public View {
public:
    explicit Window(Rect frame = Screen::mainScreen().bounds());
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Window* window() const override { return const_cast<Window*>(this); }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Its view fills the window; it appears at once when the window is shown.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    bool isShown() const { return shown_; }
    bool isKeyWindow() const;

    // A presented controller's view, above the root and earlier presentations.
    void showPresentedView(const std::shared_ptr<View>& view);
    // Alerts and sheets: in front of everything.
    void showOverlay(const std::shared_ptr<View>& view);

    // The controller in front: the last one presented over the root, else the root.
    std::shared_ptr<ViewController> frontViewController() const;

    // Touch entry points for the shell and the driver.
    void touchBegan(Point point);
    void touchMoved(Point point);
    void touchEnded(Point point);
    void touchCancelled();
    bool isTouching() const { return touch_.has_value(); }
    // A touch down and up at one point.
    void tapAt(Point point);
    // The mouse wheel at a point: the view there, or the nearest ancestor that takes it.
    void wheelAt(Point point, double steps);
    // A touch that moves from one point to another in `steps` moves, then lifts.
    void dragFrom(Point from, Point to, int steps = 10);

    std::string className() const override { return "Window"; }

    static constexpr double kScrollSlop = 10;

private:
    struct ActiveTouch {
        std::shared_ptr<View> hitView;
        std::weak_ptr<ScrollView> scrollView;
        Point start;
        Point last;
        bool scrolling = false;
    };
    void installRoot();
    Touch makeTouch(Point point) const;
    bool exclusive(const View& view) const;
    bool startsScrolling(const ActiveTouch& touch, Point point) const;
    size_t overlayStart() const;

    std::shared_ptr<ViewController> root_;
    bool shown_ = false;
    std::vector<std::weak_ptr<View>> overlays_;
    std::optional<ActiveTouch> touch_;
};

}  // namespace platform
