#pragma once

#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A stack of controllers under a navigation bar. The top one's view fills the space below the
// bar (the whole screen when the bar is hidden, or when the controller extends its layout
// under the top bar: edgesForExtendedLayout with RectEdgeTop, the bar drawn over its view);
// pushing slides it in, popping slides it out, with the appearance calls of ViewController.
// The status bar's style is the bar's (dark text) while the bar shows, the top controller's
// while it is hidden. While one screen slides over another, the screen behind keeps its bars:
// the bar and the status bar's style are as that screen has them, the sliding screen goes over
// a bar it does not have, and a bar only the sliding screen has slides with it.
class NavigationController : public ViewController {
public:
    NavigationController() = default;
    explicit NavigationController(const std::shared_ptr<ViewController>& rootViewController);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // None when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers taken off, bottom first.
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    std::string className() const override { return "NavigationController"; }
    // The top controller while the bar is hidden; none (the bar's own dark text) while it shows.
    // During a slide, the same for the screen behind.
    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    // Where the controller's view goes: below the bar, or the whole view when the bar is
    // hidden or the controller extends under it.
    Rect contentFrame(const ViewController& controller);
    void install(const std::shared_ptr<ViewController>& controller, double offsetX);
    void refreshBar();
    std::vector<std::shared_ptr<ViewController>> popTo(size_t index, bool animated);
    // Dresses a push or pop that has begun: `sliding` moves from `fromX` to `toX` over the
    // screen `behind`, each with or without the bar.
    void beginSlide(const std::shared_ptr<ViewController>& behind, bool behindHasBar,
                    const std::shared_ptr<View>& sliding, bool slidingHasBar, double fromX, double toX);
    // The bar as the top screen has it, once the slide is over.
    void endSlide();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    bool sliding_ = false;
    std::weak_ptr<ViewController> slideBehind_;
    bool slideBehindHasBar_ = false;
};

}  // namespace platform
