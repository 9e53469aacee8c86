#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"

namespace platform {

class ScrollView;
class Window;

// A finger's movements played over the run loop, one step a pass, so gesture recognisers,
// scroll observers and the display see every position on the way.
class GesturePlayer {
public:
    // Down at `from`, `steps` moves to `to`, up there: through the window's touch delivery.
    static void drag(const std::shared_ptr<Window>& window, Point from, Point to, int steps, double interval,
                     std::function<void()> done);

    // A swipe through the middle of the window: `direction` is a unit step such as (0, -1)
    // for up; the finger travels kSwipeDistance points in kSwipeSteps moves.
    static void swipe(const std::shared_ptr<Window>& window, Point direction, double interval,
                      std::function<void()> done);

    // Drags the content of a scroll view down until its offset is above `targetOffsetY`
    // (further down than that), lets go and waits for it to settle.
    static void pull(const std::shared_ptr<ScrollView>& scroll, double targetOffsetY, double interval,
                     std::function<void()> done);

    // Where a pull must take the content to pass the header above it: the lowest view that
    // ends at the content's top edge, else 100 points past the resting offset; 25 points more.
    static double pullTarget(const ScrollView& scroll);

    static constexpr double kSwipeDistance = 150;
    static constexpr int kSwipeSteps = 6;

    // The finger's step while pulling, and the most steps a pull or its settling may take.
    static constexpr double kPullStep = 12;
    static constexpr int kMaxPullSteps = 200;
};

}  // namespace platform
