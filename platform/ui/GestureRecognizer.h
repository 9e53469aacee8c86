#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };
// A discrete gesture that is recognised is Ended (the platform calls it Recognized too).
constexpr GestureRecognizerState GestureRecognizerStateRecognized = GestureRecognizerState::Ended;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// Recognises a gesture from the touches of its view and runs its actions. The window delivers
// every touch through deliverTouch(): the recognisers of the hit view and of its ancestors see
// it first; when one recognises and cancels touches in the view, the hit view gets
// touchesCancelled instead of the rest of the sequence. A control under the touch keeps its
// own tap: a tap recogniser of an ancestor does not take it away.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action);
    void removeAllTargets() { actions_.clear(); }

    GestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    // The view it is attached to (set by View::addGestureRecognizer).
    View* view() const { return view_; }
    void setView(View* view) { view_ = view; }
    // Where the touch is, in the coordinates of `view` (null: the window).
    Point locationInView(const View* view) const;

    // Recognises at once and runs the actions (the driver's hook).
    void recognize();

    // Touches, in window coordinates. Overridden by each kind of gesture.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Back to Possible for the next touch sequence.
    virtual void reset();

    // The window's entry: one phase of a touch sequence whose hit view is `hitView`.
    static void deliverTouch(TouchPhase phase, View& hitView, const Touch& touch);
    // Tests: forget a touch sequence left unfinished.
    static void resetTouchSequenceForTesting();

protected:
    void setState(GestureRecognizerState state);
    void fail() { setState(GestureRecognizerState::Failed); }
    Point lastLocation_;

private:
    std::vector<Action> actions_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    View* view_ = nullptr;
};

// A tap: the touch ends within 10 points of where it began, with the tap count required.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps; }
    int numberOfTouchesRequired() const { return 1; }
    void setNumberOfTouchesRequired(int) {}

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    int tapsRequired_ = 1;
    Point start_;
};

// Direction flags of a swipe, as the platform numbers them.
enum SwipeDirection : unsigned {
    SwipeDirectionRight = 1 << 0,
    SwipeDirectionLeft = 1 << 1,
    SwipeDirectionUp = 1 << 2,
    SwipeDirectionDown = 1 << 3,
};

// A swipe: the touch travels at least 30 points, mostly along one of the directions.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    int numberOfTouchesRequired() const { return 1; }
    void setNumberOfTouchesRequired(int) {}

    // The driver's hook: recognises when enabled and `direction` is one of its directions.
    bool simulateSwipe(unsigned direction);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

    static constexpr double minimumDistance = 30;

private:
    bool check(const Touch& touch);
    unsigned direction_ = SwipeDirectionRight;
    Point start_;
};

}  // namespace platform
