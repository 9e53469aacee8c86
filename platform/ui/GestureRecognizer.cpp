/*
 * Routes each touch of a sequence to gesture recognisers and then to the view under it, and holds
 * the rules of the tap and swipe recognisers. On Began, deliverTouch gathers the enabled
 * recognisers of the hit view and its ancestors into one process-wide sequence, and every later
 * phase reaches them first. The hit view gets each phase until a recogniser that cancels touches
 * newly recognises; from then on it gets touchesCancelled once and nothing more. Recognisers
 * report through setState, which runs their actions only on Began, Changed or Ended, and Ended or
 * Cancelled closes the sequence and resets them all.
 */
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

#include "platform/ui/Control.h"

namespace platform {

namespace {

// Points a tap may wander from where it began; exactly 10 still counts, since the tests below use
// a strict greater-than.
constexpr double tapSlop = 10;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The states in which a recogniser counts as having recognised: only these run the actions, and
// reaching one anew can cancel the hit view's touches.
bool recognizedNow(GestureRecognizerState s) {
    return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
           s == GestureRecognizerState::Ended;
}

// An enabled control keeps its own taps: tap recognisers of its ancestors stay out.
bool yieldsToControl(const GestureRecognizer& recognizer, View& hitView) {
    // Example: for touches on an enabled button inside a list, a tap recogniser on the list is
    // left out, a swipe recogniser on the same list still sees them, and a tap recogniser on the
    // button itself is kept.
    auto* control = dynamic_cast<Control*>(&hitView);
    return control && control->isEnabled() && recognizer.view() != &hitView &&
           dynamic_cast<const TapGestureRecognizer*>(&recognizer);
}

// The recognisers chosen at Began and whether the hit view has already been cancelled; there is
// one per process, so only one touch sequence is tracked at a time.
struct Sequence {
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewCancelled = false;
};

Sequence& currentSequence() {
    static Sequence sequence;
    return sequence;
}

}  // namespace

void GestureRecognizer::resetTouchSequenceForTesting() { currentSequence() = Sequence(); }

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

// Disabling drops a gesture in progress back to Possible without running actions, and deliverTouch
// skips disabled recognisers.
void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) state_ = GestureRecognizerState::Possible;
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFrom(lastLocation_, nullptr) : lastLocation_;
}

// Actions run only on entering a recognised state; Failed, Cancelled and Possible are just stored.
// The list is copied so an action may add or remove targets while it runs.
void GestureRecognizer::setState(GestureRecognizerState state) {
    state_ = state;
    if (!recognizedNow(state)) return;
    auto keep = weak_from_this().lock();  // an action may drop the last owner
    auto actions = actions_;
    for (auto& action : actions) action(*this);
}

// Passes through Ended, so the actions run, then goes straight back to Possible; a disabled
// recogniser does nothing.
void GestureRecognizer::recognize() {
    if (!enabled_) return;
    setState(GestureRecognizerStateRecognized);
    reset();
}

void GestureRecognizer::reset() { state_ = GestureRecognizerState::Possible; }

void GestureRecognizer::touchesBegan(const Touch& touch) { lastLocation_ = touch.locationInWindow; }
void GestureRecognizer::touchesMoved(const Touch& touch) { lastLocation_ = touch.locationInWindow; }
void GestureRecognizer::touchesEnded(const Touch& touch) { lastLocation_ = touch.locationInWindow; }

// A recogniser still Possible stays so; one that had begun or recognised becomes Cancelled, which
// runs no actions.
void GestureRecognizer::touchesCancelled(const Touch& touch) {
    lastLocation_ = touch.locationInWindow;
    if (state_ != GestureRecognizerState::Possible) state_ = GestureRecognizerState::Cancelled;
}

void GestureRecognizer::deliverTouch(TouchPhase phase, View& hitView, const Touch& touch) {
    // Keeps the hit view alive while actions and the view's own handlers run, should one of them
    // remove it.
    auto keepView = hitView.weak_from_this().lock();
    Sequence& seq = currentSequence();
    if (phase == TouchPhase::Began) {
        // Began starts a new sequence: each enabled recogniser from the hit view up to the root,
        // nearest view first, is reset and joins it.
        seq = {};
        for (View* v = &hitView; v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled() || yieldsToControl(*r, hitView)) continue;
                r->reset();
                seq.recognizers.push_back(r);
            }
        }
    }
    // A copy, as an action may start or clear the sequence while this loop runs.
    auto recognizers = seq.recognizers;
    bool cancelView = false;
    for (auto& r : recognizers) {
        // A recogniser that has failed sees nothing more of this sequence.
        if (!r->isEnabled() || r->state() == GestureRecognizerState::Failed) continue;
        bool wasRecognized = recognizedNow(r->state());
        switch (phase) {
        case TouchPhase::Began: r->touchesBegan(touch); break;
        case TouchPhase::Moved: r->touchesMoved(touch); break;
        case TouchPhase::Ended: r->touchesEnded(touch); break;
        case TouchPhase::Cancelled: r->touchesCancelled(touch); break;
        }
        // Only the phase in which a cancelling recogniser first recognises asks for the view's
        // cancellation.
        if (!wasRecognized && recognizedNow(r->state()) && r->cancelsTouchesInView()) cancelView = true;
    }
    if (!seq.viewCancelled) {
        // After Began the view gets touchesCancelled in place of this phase; on Began it first
        // gets touchesBegan, so it is never cancelled before it has begun.
        if (cancelView && phase != TouchPhase::Began) {
            seq.viewCancelled = true;
            hitView.touchesCancelled(touch);
        } else {
            switch (phase) {
            case TouchPhase::Began: hitView.touchesBegan(touch); break;
            case TouchPhase::Moved: hitView.touchesMoved(touch); break;
            case TouchPhase::Ended: hitView.touchesEnded(touch); break;
            case TouchPhase::Cancelled: hitView.touchesCancelled(touch); break;
            }
            if (cancelView) {
                seq.viewCancelled = true;
                hitView.touchesCancelled(touch);
            }
        }
    }
    // Ended or Cancelled closes the sequence: every recogniser in it returns to Possible for the
    // next one.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (auto& r : recognizers) r->reset();
        seq = {};
    }
}

// Tap

void TapGestureRecognizer::touchesBegan(const Touch& touch) {
    GestureRecognizer::touchesBegan(touch);
    start_ = touch.locationInWindow;
}

void TapGestureRecognizer::touchesMoved(const Touch& touch) {
    GestureRecognizer::touchesMoved(touch);
    // Example: starting at (0,0), a move to (6,8) is exactly 10 points away and keeps the tap;
    // (9,6) is about 10.8 and fails it.
    if (distance(start_, touch.locationInWindow) > tapSlop) fail();
}

void TapGestureRecognizer::touchesEnded(const Touch& touch) {
    GestureRecognizer::touchesEnded(touch);
    // A tap that failed while moving stays failed.
    if (state() != GestureRecognizerState::Possible) return;
    // A tap count at or above the requirement counts, so a third tap satisfies a double-tap
    // recogniser.
    if (distance(start_, touch.locationInWindow) <= tapSlop && touch.tapCount >= tapsRequired_) {
        setState(GestureRecognizerStateRecognized);
    } else {
        fail();
    }
}

// Swipe

bool SwipeGestureRecognizer::simulateSwipe(unsigned direction) {
    // Any common bit is enough: Left|Up given to a recogniser for Left recognises.
    if (!isEnabled() || !(direction_ & direction)) return false;
    recognize();
    return true;
}

void SwipeGestureRecognizer::touchesBegan(const Touch& touch) {
    GestureRecognizer::touchesBegan(touch);
    start_ = touch.locationInWindow;
}

// Recognises once the touch has gone far enough along an allowed direction; fails once it has
// gone that far along another.
bool SwipeGestureRecognizer::check(const Touch& touch) {
    if (state() != GestureRecognizerState::Possible) return false;
    // Example: from (0,0) to (40,10), Right has 40 along and 10 across and decides, recognising if
    // Right is allowed and failing if only Left is. At (40,40) every direction has across at least
    // along, so nothing is decided yet.
    double dx = touch.locationInWindow.x - start_.x, dy = touch.locationInWindow.y - start_.y;
    const std::pair<unsigned, double> along[] = {
        {SwipeDirectionRight, dx}, {SwipeDirectionLeft, -dx}, {SwipeDirectionUp, -dy}, {SwipeDirectionDown, dy}};
    for (const auto& [dir, d] : along) {
        double across = (dir == SwipeDirectionRight || dir == SwipeDirectionLeft) ? std::abs(dy) : std::abs(dx);
        if (d < minimumDistance || across >= d) continue;
        if (direction_ & dir)
            setState(GestureRecognizerStateRecognized);
        else
            fail();
        // True once this touch has recognised or failed the swipe.
        return true;
    }
    return false;
}

void SwipeGestureRecognizer::touchesMoved(const Touch& touch) {
    GestureRecognizer::touchesMoved(touch);
    check(touch);
}

void SwipeGestureRecognizer::touchesEnded(const Touch& touch) {
    GestureRecognizer::touchesEnded(touch);
    // A touch that ends without having gone far enough along any one direction is no swipe.
    if (!check(touch) && state() == GestureRecognizerState::Possible) fail();
}

}  // namespace platform
