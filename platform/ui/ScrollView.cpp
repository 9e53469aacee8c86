/*
 * Implements a scroll view whose content offset is its bounds origin, moved by setters, by finger
 * drags and by timer-driven animations. Each offset change goes through offsetChanged, which tells
 * the subclass, then key-path observers, then the delegate. A drag runs beginDrag, dragTo for each
 * move, then endDrag; past the edges the offset is damped, and after release a repeating timer
 * eases it back into range. At most one animation runs at a time: starting one, setContentOffset
 * and beginDrag each stop the one before.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
constexpr double kFrameStep = 1.0 / 60.0;

// Ease-out: fast at first, slowing to a stop; t = 0.5 gives 0.75 of the way.
double easeOut(double t) { return 1.0 - (1.0 - t) * (1.0 - t); }
}  // namespace

Point KeyValueChange::pointValue() const {
    if (auto p = std::get_if<Point>(&newValue)) return *p;
    return {};
}

Size KeyValueChange::sizeValue() const {
    if (auto s = std::get_if<Size>(&newValue)) return *s;
    return {};
}

Rect KeyValueChange::rectValue() const {
    if (auto r = std::get_if<Rect>(&newValue)) return *r;
    return {};
}

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() {
    // The timer's callback holds a raw this, so it must not fire after destruction.
    if (settleTimer_) settleTimer_->invalidate();
    // Otherwise a view destroyed mid-drag would leave the main run loop in tracking mode.
    if (dragging_) RunLoop::main().setMode(RunLoopMode::Default);
}

void ScrollView::setContentOffset(Point offset) {
    stopOffsetAnimation();
    Rect b = bounds();
    b.origin = offset;
    // The base setter skips this class's setBounds, so offsetChanged runs exactly once, even for
    // an unchanged offset.
    View::setBounds(b);
    offsetChanged();
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    animateOffset([offset] { return offset; }, kScrollAnimationDuration);
}

void ScrollView::setContentSize(Size size) {
    // Equal sizes are not reported.
    if (size == contentSize_) return;
    contentSize_ = size;
    notify("contentSize", size);
}

void ScrollView::setContentInset(EdgeInsets insets) {
    contentInset_ = insets;
    // A resting scroll view that the new insets leave out of range scrolls back into it.
    if (dragging_ || settleTimer_) return;
    Point offset = contentOffset();
    if (clampedOffset(offset) != offset)
        animateOffset([this, offset] { return clampedOffset(offset); }, kScrollAnimationDuration);
}

void ScrollView::setFrame(Rect frame) {
    Rect old = this->frame();
    View::setFrame(frame);
    if (this->frame() == old) return;
    frameDidChange();
    notify("frame", this->frame());
}

void ScrollView::setBounds(Rect bounds) {
    Point oldOffset = contentOffset();
    Size oldSize = this->bounds().size;
    View::setBounds(bounds);
    if (contentOffset() != oldOffset)
        offsetChanged();
    else if (this->bounds().size != oldSize)
        visibleRectDidChange();
}

void ScrollView::offsetChanged() {
    auto self = weak_from_this().lock();  // an observer may drop the last owner
    visibleRectDidChange();
    notify("contentOffset", contentOffset());
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::addObserver(const void* owner, const std::string& keyPath, Observer observer) {
    // Ids only grow, so each registration's id is unique, which notify relies on to find it again.
    observers_.push_back({nextObserverId_++, owner, keyPath, std::move(observer)});
}

void ScrollView::removeObserver(const void* owner) {
    std::erase_if(observers_, [owner](const Registration& r) { return r.owner == owner; });
}

void ScrollView::removeObserver(const void* owner, const std::string& keyPath) {
    std::erase_if(observers_, [&](const Registration& r) { return r.owner == owner && r.keyPath == keyPath; });
}

void ScrollView::notify(const std::string& keyPath, const KeyValueChange::NewValue& value) {
    KeyValueChange change{keyPath, value};
    // Ids are matched before any observer runs, so registrations added during the calls miss this
    // change.
    std::vector<std::uint64_t> ids;
    for (const auto& r : observers_) {
        if (r.keyPath == keyPath) ids.push_back(r.id);
    }
    // Observers may add or remove registrations while they run; each one still registered
    // is told once.
    for (auto id : ids) {
        auto it =
            std::find_if(observers_.begin(), observers_.end(), [id](const Registration& r) { return r.id == id; });
        if (it == observers_.end()) continue;
        // A copy, so an observer that removes its own registration does not destroy the function
        // while it runs.
        auto observer = it->observer;
        observer(change);
    }
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    Point min = minimumContentOffset();
    Size visible = bounds().size;
    // Example: content 1000 high, no bottom inset and a view 568 high give a maximum y of 432;
    // shorter content gives the minimum.
    return {std::max(min.x, contentSize_.width + contentInset_.right - visible.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - visible.height)};
}

Point ScrollView::clampedOffset(Point offset) const {
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

double ScrollView::rubberBand(double raw, double min, double max, bool scrollable) const {
    if (!scrollable) return min;
    // Min 0 and raw -40 give -20, half the overshoot; without bounces the offset stops at the
    // edge.
    if (raw < min) return bounces_ ? min - (min - raw) * kRubberBandFactor : min;
    if (raw > max) return bounces_ ? max + (raw - max) * kRubberBandFactor : max;
    return raw;
}

void ScrollView::beginDrag(Point point) {
    if (dragging_ || !scrollEnabled_) return;
    stopOffsetAnimation();
    // Called before dragging_ is set, so isDragging is still false inside this callback.
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    dragging_ = true;
    dragStartPoint_ = point;
    dragStartOffset_ = contentOffset();
    RunLoop::main().setMode(RunLoopMode::Tracking);
}

void ScrollView::dragTo(Point point) {
    if (!dragging_) return;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    // The vertical axis always bounces, as a table does; the horizontal one only when the
    // content is wider than the view.
    bool horizontal = max.x > min.x;
    // Measured from the drag's start: the finger 100 points below its start point, from offset 0,
    // gives raw y -100, shown at -50.
    Point raw{dragStartOffset_.x - (point.x - dragStartPoint_.x), dragStartOffset_.y - (point.y - dragStartPoint_.y)};
    Point next{rubberBand(raw.x, min.x, max.x, horizontal), rubberBand(raw.y, min.y, max.y, true)};
    Rect b = bounds();
    b.origin = next;
    View::setBounds(b);
    offsetChanged();
}

void ScrollView::endDrag() {
    if (!dragging_) return;
    auto self = weak_from_this().lock();
    dragging_ = false;
    RunLoop::main().setMode(RunLoopMode::Default);
    Point offset = contentOffset();
    bool outside = clampedOffset(offset) != offset;
    // willDecelerate is true exactly when a spring-back follows.
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, outside);
    if (!outside) return;
    // The release is a scroll event of its own, seen with dragging over; then the content
    // springs back to the range that the insets allow at each step.
    offsetChanged();
    // The target re-clamps the released offset at each tick, so it follows inset or size changes
    // made during the spring-back.
    animateOffset([this, offset] { return clampedOffset(offset); }, kScrollAnimationDuration);
}

void ScrollView::animateOffset(std::function<Point()> target, double duration) {
    stopOffsetAnimation();
    const Point start = contentOffset();
    const double began = RunLoop::main().now();
    // Common mode, so the timer fires even while a drag holds the run loop in tracking mode.
    settleTimer_ = Timer::scheduledTimer(
        kFrameStep, true,
        [this, start, began, duration, target = std::move(target)] {
            // Progress from elapsed run-loop time, capped at 1; a zero duration lands on the
            // target at the first tick.
            double t = duration > 0 ? std::min(1.0, (RunLoop::main().now() - began) / duration) : 1.0;
            Point end = target();
            double k = easeOut(t);
            Rect b = bounds();
            b.origin = {start.x + (end.x - start.x) * k, start.y + (end.y - start.y) * k};
            // Stopped before the last step is applied, so observers of that step see
            // isDecelerating false.
            if (t >= 1.0) stopOffsetAnimation();
            View::setBounds(b);
            offsetChanged();
        },
        RunLoopMode::Common);
}

void ScrollView::stopOffsetAnimation() {
    if (!settleTimer_) return;
    auto timer = std::move(settleTimer_);
    settleTimer_.reset();
    timer->invalidate();
}

void ScrollView::configure(const Value& attributes) {
    // Arrays of the wrong length and non-boolean flags are ignored.
    if (auto size = attributes["contentSize"].array(); size && size->size() == 2) {
        setContentSize({(*size)[0].doubleValue(), (*size)[1].doubleValue()});
    }
    if (auto inset = attributes["contentInset"].array(); inset && inset->size() == 4) {
        setContentInset({(*inset)[0].doubleValue(), (*inset)[1].doubleValue(), (*inset)[2].doubleValue(),
                         (*inset)[3].doubleValue()});
    }
    if (attributes["scrollEnabled"].isBool()) setScrollEnabled(attributes["scrollEnabled"].boolValue());
    if (attributes["bounces"].isBool()) setBounces(attributes["bounces"].boolValue());
    View::configure(attributes);
}

}  // namespace platform
