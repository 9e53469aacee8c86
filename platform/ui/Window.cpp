/*
 * Implements the window's controller placement and its single-touch routing. The root controller's
 * view sits at subview index 0, presented views go just below the first live overlay, and overlays
 * are appended at the end, so stacking order follows from where each view is inserted. touch_
 * holds the one active touch from touchBegan until touchEnded or touchCancelled clears it. While
 * it lasts, each move goes either to the hit view's gesture recognisers or, once startsScrolling
 * says so, to the recorded scroll view's drag. tapAt, dragFrom and wheelAt are built on these same
 * entry points.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {

Window::Window(Rect frame) : View(frame) { setHidden(true); }

// A window destroyed mid-drag ends the drag, so the scroll view is not left following a finger.
Window::~Window() {
    if (touch_ && touch_->scrolling) {
        if (auto scroll = touch_->scrollView.lock()) scroll->endDrag();
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the same controller again does nothing, so there is no disappear and appear round.
    if (controller == root_) return;
    // The old view is touched only if it is loaded, so replacing an unloaded root never loads it.
    if (root_ && root_->isViewLoaded()) {
        if (shown_) root_->beginAppearanceTransition(false, false);
        root_->view()->removeFromSuperview();
        if (shown_) root_->endAppearanceTransition();
    }
    root_ = std::move(controller);
    // A window that is not yet shown installs its root in makeKeyAndVisible instead.
    if (shown_) installRoot();
}

void Window::installRoot() {
    if (!root_) return;
    auto view = root_->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Index 0 keeps the root behind presented views and overlays; the check avoids reinserting a
    // view that is already in place.
    if (view->superview() != this) insertSubview(view, 0);
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    Application::sharedApplication().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
    setHidden(false);
    // Later calls only take key status again and unhide; the root is installed and appears once.
    if (shown_) return;
    shown_ = true;
    installRoot();
    layoutIfNeeded();
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

// Example: subviews [root, presented, alert] with the alert as an overlay give 2, so the next
// presented view goes in front of the first one but behind the alert; with no live overlay the
// result is the end of the list.
size_t Window::overlayStart() const {
    const auto& children = subviews();
    for (size_t i = 0; i < children.size(); ++i) {
        for (const auto& overlay : overlays_) {
            if (overlay.lock() == children[i]) return i;
        }
    }
    return children.size();
}

void Window::showPresentedView(const std::shared_ptr<View>& view) { insertSubview(view, overlayStart()); }

void Window::showOverlay(const std::shared_ptr<View>& view) {
    // Expired entries are pruned here so the list holds only overlays that are still alive.
    std::erase_if(overlays_, [](const std::weak_ptr<View>& v) { return v.expired(); });
    overlays_.push_back(view);
    view->setFrame(bounds());
    addSubview(view);
}

std::shared_ptr<ViewController> Window::frontViewController() const {
    auto front = root_;
    while (front && front->presentedViewController()) front = front->presentedViewController();
    return front;
}

Touch Window::makeTouch(Point point) const {
    Touch touch;
    touch.locationInWindow = point;
    // In touchMoved this runs before last is updated, so the previous location is the prior point;
    // at a touch's start it equals the point.
    touch.previousLocationInWindow = touch_ ? touch_->last : point;
    touch.timestamp = RunLoop::main().now();
    return touch;
}

bool Window::exclusive(const View& view) const {
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isExclusiveTouch()) return true;
    }
    return false;
}

void Window::touchBegan(Point point) {
    layoutIfNeeded();
    auto hit = hitTest(point);
    if (touch_) {
        // An exclusive view on either side drops the new touch and keeps the old one; otherwise
        // the old touch is cancelled first.
        if (exclusive(*touch_->hitView) || (hit && exclusive(*hit))) return;
        touchCancelled();
    }
    // With no hit view nothing starts, although an earlier touch has already been cancelled.
    if (!hit) return;
    ActiveTouch active;
    active.hitView = hit;
    active.start = active.last = point;
    // The nearest scroll-enabled view from the hit view upward is the one a drag can take over.
    for (View* v = hit.get(); v; v = v->superview()) {
        if (auto scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled()) {
            active.scrollView = std::static_pointer_cast<ScrollView>(scroll->shared_from_this());
            break;
        }
    }
    Touch touch = makeTouch(point);
    touch_ = active;
    GestureRecognizer::deliverTouch(TouchPhase::Began, *hit, touch);
}

bool Window::startsScrolling(const ActiveTouch& touch, Point point) const {
    auto scroll = touch.scrollView.lock();
    if (!scroll) return false;
    // Example: start (100,100) and point (106,109) are about 10.8 apart, beyond the slop, and |dy|
    // 9 ≥ |dx| 6, so this is true; at (109,104) the distance is about 9.8 and it stays false. A
    // view that scrolls horizontally accepts any direction past the slop.
    double dx = point.x - touch.start.x, dy = point.y - touch.start.y;
    if (std::hypot(dx, dy) <= kScrollSlop) return false;
    bool horizontal = scroll->maximumContentOffset().x > scroll->minimumContentOffset().x;
    return std::abs(dy) >= std::abs(dx) || horizontal;
}

void Window::touchMoved(Point point) {
    if (!touch_) return;
    auto hit = touch_->hitView;
    if (touch_->scrolling) {
        touch_->last = point;
        if (auto scroll = touch_->scrollView.lock()) scroll->dragTo(point);
        return;
    }
    Touch touch = makeTouch(point);
    touch_->last = point;
    // startsScrolling is true only when the scroll view is alive; recognisers get Cancelled, then
    // the drag begins at the touch's start point and jumps to the current one.
    if (startsScrolling(*touch_, point)) {
        touch_->scrolling = true;
        auto scroll = touch_->scrollView.lock();
        GestureRecognizer::deliverTouch(TouchPhase::Cancelled, *hit, touch);
        scroll->beginDrag(touch_->start);
        scroll->dragTo(point);
        return;
    }
    GestureRecognizer::deliverTouch(TouchPhase::Moved, *hit, touch);
}

void Window::touchEnded(Point point) {
    if (!touch_) return;
    ActiveTouch active = *touch_;
    Touch touch = makeTouch(point);
    // Cleared before delivery, so a handler sees no active touch and may start a new one.
    touch_.reset();
    if (active.scrolling) {
        if (auto scroll = active.scrollView.lock()) {
            scroll->dragTo(point);
            scroll->endDrag();
        }
        return;
    }
    GestureRecognizer::deliverTouch(TouchPhase::Ended, *active.hitView, touch);
}

void Window::touchCancelled() {
    if (!touch_) return;
    ActiveTouch active = *touch_;
    // A cancel brings no new point, so the last known one is reported.
    Touch touch = makeTouch(active.last);
    touch_.reset();
    if (active.scrolling) {
        if (auto scroll = active.scrollView.lock()) scroll->endDrag();
        return;
    }
    GestureRecognizer::deliverTouch(TouchPhase::Cancelled, *active.hitView, touch);
}

void Window::tapAt(Point point) {
    touchBegan(point);
    touchEnded(point);
}

// Walks from the hit view up through its superviews; the first view whose scrollWheel returns true
// stops the walk, and if none does the wheel is ignored.
void Window::wheelAt(Point point, double steps) {
    for (auto view = hitTest(point); view; view = view->superview() ? view->superview()->shared_from_this() : nullptr)
        if (view->scrollWheel(point, steps)) return;
}

void Window::dragFrom(Point from, Point to, int steps) {
    // Example: (0,0) to (0,100) in 10 steps moves to y = 10, 20, …, 100; the move to 10 is not
    // beyond the slop, so a drag over a scroll view starts at 20.
    steps = std::max(1, steps);
    touchBegan(from);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        touchMoved({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    touchEnded(to);
}

}  // namespace platform
