#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/OutletOwner.h"
#include "platform/ui/View.h"

namespace platform {

class NavigationController;
class Storyboard;
class Timer;

// The edges of the screen that a controller's view reaches under a container's bars (the
// platform's UIRectEdge). Only the top edge has a bar here: the navigation bar.
enum RectEdge : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1 << 0,
    RectEdgeLeft = 1 << 1,
    RectEdgeBottom = 1 << 2,
    RectEdgeRight = 1 << 3,
    RectEdgeAll = RectEdgeTop | RectEdgeLeft | RectEdgeBottom | RectEdgeRight,
};

// A screen: a view loaded on first use (from its storyboard scene when a storyboard made the
// controller, else by loadView), the appearance calls around showing and hiding it, a
// navigation item, and modal presentation.
//
// Appearance: a transition from A to B runs A.viewWillDisappear, B.viewWillAppear, then
// (after the animation, 0.35 seconds on the run loop's clock, or at once) A.viewDidDisappear,
// B.viewDidAppear. Only controllers whose view is in a shown window get these calls;
// containers pass them on to the child they show.
//
// Presentation: a controller inside a container presents from the outermost container (as the
// platform does), so `presentedViewController` and dismissal agree wherever they are asked.
// The presented view covers the window, above everything but alerts and sheets.
class ViewController : public OutletOwner, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded (and viewDidLoad run) on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<View> view);
    // Makes the view: the storyboard scene when there is one, else a plain view over the
    // screen. Overrides set the view with setView.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    std::optional<std::string> title() const { return title_; }
    // Also the navigation item's title.
    void setTitle(std::optional<std::string> title);
    std::shared_ptr<NavigationItem> navigationItem();

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    std::shared_ptr<NavigationController> navigationController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }

    // Modal presentation.
    std::shared_ptr<ViewController> presentingViewController() const;
    std::shared_ptr<ViewController> presentedViewController() const;
    // Whether what this controller presents is still sliding up over it.
    bool isPresentedSlidingIn() const;
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller (or its outermost container) presents, or else the
    // presentation it belongs to. Nothing happens (and the completion does not run) when
    // neither exists.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

    // The storyboard that made this controller and its scene.
    std::shared_ptr<Storyboard> storyboard() const { return storyboard_; }
    const std::string& storyboardIdentifier() const { return sceneIdentifier_; }
    void setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier);

    // Where a navigation controller puts this controller's view (edgesForExtendedLayout):
    // RectEdgeNone, the default, puts it below the navigation bar; RectEdgeTop from the top of
    // the screen, under the bar, for a screen whose layout is measured from the top of the
    // screen (as on the phone). Read whenever the container places the view.
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }

    // The status bar's text over this screen: dark (Default) or light (LightContent), for
    // screens that are dark under the status bar.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    // The child whose preferredStatusBarStyle counts instead of this controller's, if any
    // (a container's shown child that covers the top of the screen).
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const { return nullptr; }

    // Appearance plumbing for containers and the window.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isAppeared() const { return appearance_ == Appearance::Appeared; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

    // The class name, for diagnostics; application controllers give theirs.
    virtual std::string className() const { return "ViewController"; }
    std::string ownerName() const override { return className(); }

    // Length of animated pushes, pops, presentations and dismissals.
    static constexpr double kTransitionDuration = 0.35;

protected:
    // The children that are shown with this controller (a navigation controller: its top).
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return {}; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeChildViewController(const ViewController* child);

    // Runs a transition from one controller to another: the will-calls now (for those in a
    // shown window), then after the animation `finish` and the did-calls. A transition still
    // running when the next starts is completed first.
    void runTransition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                       bool animated, std::function<void()> finish, std::function<void()> completion = {});
    void finishPendingTransition();

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController* rootAncestor();
    std::shared_ptr<ViewController> sharedSelf();
    void dismissPresented(bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::optional<std::string> title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<Storyboard> storyboard_;
    std::string sceneIdentifier_;
    Appearance appearance_ = Appearance::Disappeared;
    unsigned edgesForExtendedLayout_ = RectEdgeNone;
    bool appearanceAnimated_ = false;

    bool presentedSlidingIn_ = false;
    std::shared_ptr<Timer> transitionTimer_;
    std::function<void()> transitionDone_;
};

}  // namespace platform
