/*
 * Lazily loads a controller's view, links parent and child controllers, runs modal presentation
 * and times the appearance calls on the main run loop. view() builds the view once through
 * loadView, then runs viewDidLoad; loadingView_ stops a re-entrant request from recursing.
 * Presentation state (presented_, presenting_, presentedSlidingIn_) is kept on the root ancestor,
 * so presenting or dismissing from any child acts on the outermost container. Presenting and
 * dismissing both end in runTransition, which makes the will-calls at once and runs finish, the
 * did-calls and the completion either immediately or after kTransitionDuration.
 * finishPendingTransition runs a pending transition early, so one transition's did-calls always
 * come before the next one's will-calls.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Checks isViewLoaded first, so asking this never triggers loadView; true only for a loaded view
// whose window is shown.
bool inShownWindow(ViewController& controller) {
    if (!controller.isViewLoaded()) return false;
    Window* window = controller.view()->window();
    return window && window->isShown();
}

}  // namespace

ViewController::ViewController() = default;

// Invalidating the timer keeps a pending transition callback from firing after destruction, and
// children lose their raw back-pointer to this controller.
ViewController::~ViewController() {
    if (transitionTimer_) transitionTimer_->invalidate();
    for (auto& child : children_) child->parent_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    if (view_) return view_;
    // If loadView, or something it calls, asks for the view again, a throwaway screen-sized view
    // is returned instead of recursing; it is never stored in view_.
    if (loadingView_) {
        // Asked for by its own loading: the view is not there yet.
        DebugConsole::log(format("%@: view asked for while it loads", className()));
        return std::make_shared<View>(Screen::mainScreen().bounds());
    }
    loadingView_ = true;
    loadView();
    // A loadView override that never calls setView still leaves a screen-sized view, so view_ is
    // non-null from here on.
    if (!view_) view_ = std::make_shared<View>(Screen::mainScreen().bounds());
    loadingView_ = false;
    // Outlets that no scene provided get placeholders, so viewDidLoad never meets an empty one.
    checkDeclaredOutlets(className() + " view");
    // Runs once per loaded view, because later calls return at the view_ check while a view is
    // set.
    viewDidLoad();
    return view_;
}

// Runs no loading and no viewDidLoad; a view set before first use is returned by view() without
// loadView.
void ViewController::setView(std::shared_ptr<View> view) { view_ = std::move(view); }

void ViewController::loadView() {
    // The scene is tried only when both a storyboard and a non-empty identifier are set; a scene
    // that yields no view falls back to a plain screen-sized view.
    if (storyboard_ && !sceneIdentifier_.empty()) {
        if (auto view = storyboard_->loadSceneView(*this, sceneIdentifier_)) {
            setView(view);
            return;
        }
    }
    setView(std::make_shared<View>(Screen::mainScreen().bounds()));
}

// The title is also kept here so that a navigation item made later by navigationItem() starts with
// it.
void ViewController::setTitle(std::optional<std::string> title) {
    title_ = title;
    navigationItem()->setTitle(std::move(title));
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

// Walks parent_ links outward to the nearest NavigationController; the result is null if that
// controller is not held by a shared_ptr.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto nav = dynamic_cast<NavigationController*>(p)) {
            return std::static_pointer_cast<NavigationController>(nav->weak_from_this().lock());
        }
    }
    return nullptr;
}

void ViewController::setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string sceneIdentifier) {
    storyboard_ = std::move(storyboard);
    sceneIdentifier_ = std::move(sceneIdentifier);
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    // Null children and repeat adds to the same parent are ignored.
    if (!child || child->parent_ == this) return;
    child->parent_ = this;
    children_.push_back(child);
}

void ViewController::removeChildViewController(const ViewController* child) {
    // Matches by pointer and clears the child's back-pointer before it leaves the list.
    std::erase_if(children_, [child](const std::shared_ptr<ViewController>& c) {
        if (c.get() != child) return false;
        c->parent_ = nullptr;
        return true;
    });
}

// Follows parent_ links to the outermost container, where presentation state is kept.
ViewController* ViewController::rootAncestor() {
    ViewController* root = this;
    while (root->parent_) root = root->parent_;
    return root;
}

// Null when this controller is not owned by a shared_ptr; presentViewController refuses to present
// from such a host.
std::shared_ptr<ViewController> ViewController::sharedSelf() { return weak_from_this().lock(); }

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    // The const_cast only lets const accessors reach rootAncestor, which reads parent links.
    return const_cast<ViewController*>(this)->rootAncestor()->presenting_.lock();
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    return const_cast<ViewController*>(this)->rootAncestor()->presented_;
}

bool ViewController::isPresentedSlidingIn() const {
    return const_cast<ViewController*>(this)->rootAncestor()->presentedSlidingIn_;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    ViewController* host = rootAncestor();
    auto hostShared = host->sharedSelf();
    // One presentation per root: a second request while one is up is logged and dropped, and its
    // completion does not run.
    if (host->presented_ || !hostShared) {
        DebugConsole::log(format("%@: cannot present %@ while it presents %@", host->className(),
                                 controller->className(),
                                 host->presented_ ? host->presented_->className() : std::string("nothing")));
        return;
    }
    // A controller with a parent, one already presented elsewhere, or the host itself is refused.
    if (controller->parent_ || controller->presenting_.lock() || controller.get() == host) {
        DebugConsole::log(format("%@: %@ is already shown elsewhere", host->className(), controller->className()));
        return;
    }
    // Settles the host's running transition first, so its did-calls come before this
    // presentation's will-calls.
    host->finishPendingTransition();
    host->presented_ = controller;
    controller->presenting_ = hostShared;
    // Loading here also runs the presented controller's viewDidLoad before its view goes on
    // screen.
    auto presentedView = controller->view();
    Window* window = host->isViewLoaded() ? host->view()->window() : nullptr;
    // With no window the links stay set but nothing is shown and no appearance calls happen; the
    // completion runs at once.
    if (!window) {
        if (completion) completion();
        return;
    }
    Rect full = window->bounds();
    // An animated presentation starts one window height down: for a window of 0,0,320,480 the view
    // starts at 0,480,320,480 and slides up to full.
    if (animated)
        presentedView->setFrame(Rect(0, full.height(), full.width(), full.height()));
    else
        presentedView->setFrame(full);
    window->showPresentedView(presentedView);
    if (animated) View::animate(kTransitionDuration, [presentedView, full] { presentedView->setFrame(full); });
    host->presentedSlidingIn_ = animated;
    // Weak capture, so the pending finish callback does not keep the host alive; it clears
    // presentedSlidingIn_ once the slide ends.
    std::weak_ptr<ViewController> weakHost = hostShared;
    host->runTransition(
        hostShared, controller, animated,
        [weakHost] {
            if (auto presenter = weakHost.lock()) presenter->presentedSlidingIn_ = false;
        },
        std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    ViewController* host = rootAncestor();
    // From a presenter, this dismisses what it presents; from a presented controller, or a child
    // of one, it asks the presenter.
    if (host->presented_) {
        host->dismissPresented(animated, std::move(completion));
    } else if (auto presenter = host->presenting_.lock()) {
        presenter->dismissPresented(animated, std::move(completion));
    }
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion) {
    // Only reached with presented_ set, so the chain has at least one entry for chain.back().
    finishPendingTransition();
    // Everything presented above goes with it; only the front one is seen leaving.
    std::vector<std::shared_ptr<ViewController>> chain;
    // If the host presents A and A presents B, the chain is [A, B] and B is the front.
    for (auto p = presented_; p; p = p->presented_) chain.push_back(p);
    presented_.reset();
    // Each link is cut only after that controller's own pending transition has run.
    for (auto& c : chain) {
        c->finishPendingTransition();
        c->presenting_.reset();
        c->presented_.reset();
    }
    auto front = chain.back();
    // Every controller but the front loses its view at once, unanimated: with [A, B], A's view
    // goes now while B slides.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        if (chain[i]->isViewLoaded()) chain[i]->view()->removeFromSuperview();
    }
    auto frontView = front->isViewLoaded() ? front->view() : nullptr;
    // Slides the front view down by its own height: a frame of 0,0,320,480 moves to 0,480,320,480.
    if (animated && frontView) {
        Rect f = frontView->frame();
        View::animate(kTransitionDuration,
                      [frontView, f] { frontView->setFrame(Rect(f.minX(), f.maxY(), f.width(), f.height())); });
    }
    // The transition goes from the front back to this presenter; finish removes the front view
    // after the slide, or at once when not animated.
    runTransition(
        front, sharedSelf(), animated,
        [frontView] {
            if (frontView) frontView->removeFromSuperview();
        },
        std::move(completion));
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeat call in the same direction is ignored, so each will-call fires at most once per
        // transition; appearing loads the view first.
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Children start their transition after this controller's own will-call.
    for (auto& child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // With no transition in progress, nothing is called here or on the children.
        return;
    }
    for (auto& child : appearanceChildren()) child->endAppearanceTransition();
}

void ViewController::runTransition(const std::shared_ptr<ViewController>& from,
                                   const std::shared_ptr<ViewController>& to, bool animated,
                                   std::function<void()> finish, std::function<void()> completion) {
    finishPendingTransition();
    // Both flags are computed once and captured, so the did-calls later match exactly the
    // will-calls made now.
    const bool fromShown = from && from->isVisible();
    const bool toShown = to && inShownWindow(*to);
    if (fromShown) from->beginAppearanceTransition(false, animated);
    if (toShown) to->beginAppearanceTransition(true, animated);
    // done is shared between the timer and transitionDone_; once empties it before running, so
    // whichever fires first runs the body and the other finds it empty.
    auto done =
        std::make_shared<std::function<void()>>([=, finish = std::move(finish), completion = std::move(completion)] {
            if (finish) finish();
            if (fromShown) from->endAppearanceTransition();
            if (toShown) to->endAppearanceTransition();
            if (completion) completion();
        });
    auto once = [done] {
        if (!*done) return;
        auto run = std::move(*done);
        *done = nullptr;
        run();
    };
    // Without animation everything runs before this returns and nothing is left pending.
    if (!animated) {
        once();
        return;
    }
    // Kept so that finishPendingTransition can run it early; otherwise the timer fires after 0.35
    // seconds.
    transitionDone_ = once;
    transitionTimer_ = RunLoop::main().postAfter(kTransitionDuration, once);
}

void ViewController::finishPendingTransition() {
    if (transitionTimer_) transitionTimer_->invalidate();
    transitionTimer_.reset();
    // Moving the callback out first means a callback that starts another transition finds no stale
    // pending one.
    auto pending = std::move(transitionDone_);
    transitionDone_ = nullptr;
    if (pending) pending();
}

}  // namespace platform
