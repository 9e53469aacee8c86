/*
 * Keeps a stack of child controllers and shows the top one's view under a bar that is made on
 * first use, sliding views in and out on push and pop. pushViewController and popTo change stack_
 * and the child list first, refresh the bar, and only touch views once the controller's view is
 * loaded. They then install the incoming view under the bar and run the transition, whose
 * completion removes the outgoing view and calls endSlide. beginSlide and endSlide share sliding_,
 * slideBehind_ and slideBehindHasBar_, which childViewControllerForStatusBarStyle reads while a
 * slide lasts. Each stack change first calls finishPendingTransition.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/DebugConsole.h"
#include "platform/ui/Screen.h"

namespace platform {

namespace {
// How far the view underneath moves while the top one slides over it.
constexpr double kUnderlapShift = 0.3;
}  // namespace

// A null root leaves the stack empty, so topViewController answers null until something is pushed.
NavigationController::NavigationController(const std::shared_ptr<ViewController>& rootViewController) {
    if (!rootViewController) return;
    stack_.push_back(rootViewController);
    addChildViewController(rootViewController);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

// Only the top controller gets appearance calls; those below it are treated as offscreen.
std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    if (stack_.empty()) return {};
    return {stack_.back()};
}

// Made on first use with the main screen's width; barHidden_ is applied here so a
// setNavigationBarHidden made before the bar existed still holds, and refreshBar runs after bar_
// is set because it returns early without a bar.
std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!bar_) {
        bar_ =
            std::make_shared<NavigationBar>(Rect(0, 0, Screen::mainScreen().bounds().width(), NavigationBar::kHeight));
        bar_->setHidden(barHidden_);
        refreshBar();
    }
    return bar_;
}

void NavigationController::loadView() {
    auto container = std::make_shared<View>(Screen::mainScreen().bounds());
    container->setBackgroundColor(Color::whiteColor());
    container->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(container);
    // The bar must be in the container before install, which inserts the top view below bar_.
    auto bar = navigationBar();
    bar->setFrame(Rect(0, 0, container->bounds().width(), NavigationBar::kHeight));
    container->addSubview(bar);
    if (auto top = topViewController()) install(top, 0);
}

// While sliding, the screen behind decides: null when it has the bar (the bar's dark text), else
// that controller. Otherwise the top controller decides only while the bar is hidden.
std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarStyle() const {
    if (sliding_) return slideBehindHasBar_ ? nullptr : slideBehind_.lock();
    return barHidden_ ? topViewController() : nullptr;
}

// Example: bounds 320x480 with the bar shown and no top extension gives (0, 64, 320, 416); a
// height under 64 clamps to 0.
Rect NavigationController::contentFrame(const ViewController& controller) {
    Rect b = view()->bounds();
    if (barHidden_ || (controller.edgesForExtendedLayout() & RectEdgeTop)) return Rect(0, 0, b.width(), b.height());
    return Rect(0, NavigationBar::kHeight, b.width(), std::max(0.0, b.height() - NavigationBar::kHeight));
}

// offsetX shifts the start position, e.g. by the view's width so a pushed view begins just off the
// right edge.
void NavigationController::install(const std::shared_ptr<ViewController>& controller, double offsetX) {
    auto v = controller->view();
    Rect f = contentFrame(*controller);
    v->setFrame(Rect(f.minX() + offsetX, f.minY(), f.width(), f.height()));
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view()->insertSubviewBelow(v, bar_.get());
}

// The second controller from the top supplies the back title. The back action holds the controller
// weakly, so the bar it owns does not keep it alive.
void NavigationController::refreshBar() {
    if (!bar_) return;
    auto top = topViewController();
    auto previous = stack_.size() >= 2 ? stack_[stack_.size() - 2] : nullptr;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    bar_->setItems(top ? top->navigationItem() : nullptr, previous ? previous->navigationItem() : nullptr, [weakSelf] {
        if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock()))
            self->popViewControllerAnimated(true);
    });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    if (!controller) return;
    // A controller already in this stack, or owned by another parent, is logged and refused.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() ||
        (controller->parentViewController() && controller->parentViewController() != this)) {
        DebugConsole::log(format("NavigationController: %@ is already in a navigation stack", controller->className()));
        return;
    }
    finishPendingTransition();
    auto from = topViewController();
    stack_.push_back(controller);
    addChildViewController(controller);
    refreshBar();
    // Without a loaded view only the stack and bar change; loadView installs the top view later.
    if (!isViewLoaded()) return;
    // Animation needs a visible controller and an earlier top to slide away from.
    const bool shown = isVisible() && from;
    animated = animated && shown;
    const double width = view()->bounds().width();
    install(controller, animated ? width : 0);
    auto fromView = from ? from->view() : nullptr;
    // With no slide, the old view goes at once; if visible with no earlier top, the transition
    // still runs unanimated for its appearance calls.
    if (!shown) {
        if (fromView) fromView->removeFromSuperview();
        if (isVisible()) runTransition(nullptr, controller, false, {});
        return;
    }
    // Both are read before runTransition, whose viewWillAppear may change barHidden_; the
    // completion uses fromTarget to put the old view back at rest after the underlap shift.
    const Rect fromTarget = contentFrame(*from);
    const bool fromHasBar = !barHidden_;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    runTransition(from, controller, animated, [weakSelf, fromView, fromTarget] {
        fromView->removeFromSuperview();
        fromView->setFrame(fromTarget);
        if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock())) self->endSlide();
    });
    // Unanimated pushes are fully placed by install and finished by the completion.
    if (!animated) return;
    // Placed now that the pushed screen has chosen its bar (in viewWillAppear).
    const Rect target = contentFrame(*controller);
    auto toView = controller->view();
    toView->setFrame(Rect(target.minX() + width, target.minY(), target.width(), target.height()));
    // The pushed view moves from width to 0, so a bar only it has slides in from the right with
    // it.
    beginSlide(from, fromHasBar, toView, !barHidden_, width, 0);
    // Example: width 320 moves the pushed view from x 320 to 0 and the old one from 0 to -96.
    View::animate(kTransitionDuration, [toView, fromView, target, fromTarget, width] {
        toView->setFrame(target);
        fromView->setFrame(Rect(fromTarget.minX() - width * kUnderlapShift, fromTarget.minY(), fromTarget.width(),
                                fromTarget.height()));
    });
}

// Answers null when only the root remains; otherwise the controller that was on top.
std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    auto removed = popTo(stack_.size() - 2, animated);
    return removed.empty() ? nullptr : removed.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    return popTo(0, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) {
        DebugConsole::log("NavigationController: cannot pop to a controller that is not in the stack");
        return {};
    }
    return popTo(static_cast<size_t>(it - stack_.begin()), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popTo(size_t index, bool animated) {
    // Nothing happens when index is the top or past it. Example: four controllers and index 1
    // remove the last two, with the topmost as `from` and the one at index 1 as `to`.
    if (stack_.empty() || index + 1 >= stack_.size()) return {};
    finishPendingTransition();
    std::vector<std::shared_ptr<ViewController>> removed(stack_.begin() + static_cast<long>(index) + 1, stack_.end());
    stack_.resize(index + 1);
    auto from = removed.back();
    auto to = stack_.back();
    // Those between leave without being seen.
    for (size_t i = 0; i + 1 < removed.size(); ++i) {
        if (removed[i]->isViewLoaded()) removed[i]->view()->removeFromSuperview();
        removeChildViewController(removed[i].get());
    }
    // Unloaded: the outgoing controller is simply dropped as a child and the bar refreshed.
    if (!isViewLoaded()) {
        removeChildViewController(from.get());
        refreshBar();
        return removed;
    }
    const bool shown = isVisible();
    animated = animated && shown;
    const double width = view()->bounds().width();
    auto fromView = from->view();
    install(to, 0);
    // Reinserted below the outgoing view so that view stays on top while it slides off.
    view()->insertSubviewBelow(to->view(), fromView.get());
    refreshBar();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Removes the outgoing view and child; used both immediately and as the transition's
    // completion.
    auto finish = [weakSelf, from, fromView] {
        fromView->removeFromSuperview();
        if (auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock())) {
            self->removeChildViewController(from.get());
            self->endSlide();
        }
    };
    if (!shown) {
        finish();
        return removed;
    }
    // Read before the appearance calls, which may change barHidden_ for the revealed screen.
    const bool fromHasBar = !barHidden_;
    const Rect fromTarget = fromView->frame();
    runTransition(from, to, animated, finish);
    if (!animated) return removed;
    // Placed now that the screen shown again has chosen its bar (in the appearance calls).
    const Rect target = contentFrame(*to);
    auto toView = to->view();
    // Example: width 320 starts the revealed view at x -96 and moves it to 0 while the leaving
    // view moves from 0 to 320.
    toView->setFrame(Rect(target.minX() - width * kUnderlapShift, target.minY(), target.width(), target.height()));
    // The revealed screen is behind; a bar only the leaving screen has slides from 0 to width with
    // it.
    beginSlide(to, !barHidden_, fromView, fromHasBar, 0, width);
    View::animate(kTransitionDuration, [toView, fromView, target, fromTarget, width] {
        toView->setFrame(target);
        fromView->setFrame(Rect(fromTarget.minX() + width, fromTarget.minY(), fromTarget.width(), fromTarget.height()));
    });
    return removed;
}

void NavigationController::beginSlide(const std::shared_ptr<ViewController>& behind, bool behindHasBar,
                                      const std::shared_ptr<View>& sliding, bool slidingHasBar, double fromX,
                                      double toX) {
    // Recorded even when no bar work follows, because the status-bar style follows the screen
    // behind for the whole slide.
    sliding_ = true;
    slideBehind_ = behind;
    slideBehindHasBar_ = behindHasBar;
    if (behindHasBar == slidingHasBar || !bar_) return;
    // Shown during the slide even when barHidden_ is set, since one of the two screens has it.
    bar_->setHidden(false);
    if (behindHasBar) {
        // The bar is the screen behind's; the sliding screen has none and goes over it.
        view()->insertSubviewAbove(sliding, bar_.get());
        return;
    }
    // The bar is the sliding screen's, and goes with it.
    const Rect frame = bar_->frame();
    bar_->setFrame(Rect(fromX, frame.minY(), frame.width(), frame.height()));
    View::animate(kTransitionDuration,
                  [bar = bar_, frame, toX] { bar->setFrame(Rect(toX, frame.minY(), frame.width(), frame.height())); });
}

// The sliding_ guard makes a second call a no-op; the bar's hidden state and x offset return to
// the top screen's.
void NavigationController::endSlide() {
    if (!sliding_) return;
    sliding_ = false;
    slideBehind_.reset();
    if (!bar_) return;
    bar_->setHidden(barHidden_);
    const Rect frame = bar_->frame();
    bar_->setFrame(Rect(0, frame.minY(), frame.width(), frame.height()));
    if (auto top = topViewController(); top && top->isViewLoaded()) view()->insertSubviewBelow(top->view(), bar_.get());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    if (!isViewLoaded()) return;
    // The top view is re-framed because contentFrame depends on barHidden_.
    if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame(*top));
}

}  // namespace platform
