/*
 * Plays synthetic gestures as step sequences over the run loop. The step function returns true to
 * be called again and false to end the sequence. drag() begins a touch, moves it along a straight
 * line and ends it, and swipe() is a drag of kSwipeDistance through the window's center. pull()
 * drags a scroll view down until its offset passes a target, releases it, then keeps stepping
 * while it decelerates. Weak pointers end a sequence once its window or view is gone.
 */
#include "platform/shell/GesturePlayer.h"

#include <algorithm>
#include <optional>

#include "platform/shell/StepSequence.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace platform {

void GesturePlayer::drag(const std::shared_ptr<Window>& window, Point from, Point to, int steps, double interval,
                         std::function<void()> done) {
    // At least one step, so a zero or negative count still ends with a move and a release, and the
    // division below never uses zero.
    steps = std::max(1, steps);
    std::weak_ptr<Window> weak = window;
    StepSequence::run(
        interval,
        [weak, from, to, steps](int index) {
            auto w = weak.lock();
            if (!w) return false;
            if (index == 0) {
                w->touchBegan(from);
                return true;
            }
            // t runs from 1/steps to 1: with 4 steps from (0, 0) to (100, 0), indices 1 to 3 move
            // to x 25, 50 and 75, and index 4 moves to 100 and ends the touch.
            double t = static_cast<double>(index) / steps;
            Point p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
            if (index < steps) {
                w->touchMoved(p);
                return true;
            }
            w->touchMoved(p);
            w->touchEnded(p);
            return false;
        },
        std::move(done));
}

void GesturePlayer::swipe(const std::shared_ptr<Window>& window, Point direction, double interval,
                          std::function<void()> done) {
    Rect b = window->bounds();
    double half = kSwipeDistance / 2;
    Point from{b.midX() - direction.x * half, b.midY() - direction.y * half};
    Point to{b.midX() + direction.x * half, b.midY() + direction.y * half};
    drag(window, from, to, kSwipeSteps, interval, std::move(done));
}

double GesturePlayer::pullTarget(const ScrollView& scroll) {
    std::optional<double> header;
    for (const auto& sub : scroll.subviews()) {
        Rect f = sub->frame();
        // Only visible subviews with height whose top lies above the content origin and whose
        // bottom reaches at most half a point below it count; the one with the lowest top wins.
        if (sub->isHidden() || f.height() <= 0 || f.maxY() > 0.5 || f.minY() >= 0) continue;
        if (!header || f.minY() > *header) header = f.minY();
    }
    // A header with its top at -60 gives a target of -85; without one the target is 125 above the
    // minimum content offset.
    double edge = header ? *header : scroll.minimumContentOffset().y - 100;
    return edge - 25;
}

void GesturePlayer::pull(const std::shared_ptr<ScrollView>& scroll, double targetOffsetY, double interval,
                         std::function<void()> done) {
    std::weak_ptr<ScrollView> weak = scroll;
    Rect visible = scroll->convertRectTo(scroll->bounds(), nullptr);
    Point start{visible.midX(), visible.minY() + std::min(40.0, visible.height() / 2)};
    // The step lambda is not mutable, so the released state lives in a shared bool that every call
    // can change.
    auto released = std::make_shared<bool>(false);
    StepSequence::run(
        interval,
        [weak, start, targetOffsetY, released](int index) {
            auto s = weak.lock();
            if (!s) return false;
            if (index == 0) {
                s->beginDrag(start);
                return true;
            }
            if (!*released) {
                // The finger moves kPullStep further per index while the offset has not passed the
                // target and kMaxPullSteps is not reached. The drag then ends once, and stepping
                // goes on only while the view decelerates, up to twice that many indices in all.
                if (s->contentOffset().y >= targetOffsetY && index < kMaxPullSteps) {
                    s->dragTo({start.x, start.y + kPullStep * index});
                    return true;
                }
                s->endDrag();
                *released = true;
                return s->isDecelerating();
            }
            return s->isDecelerating() && index < 2 * kMaxPullSteps;
        },
        std::move(done));
}

}  // namespace platform
