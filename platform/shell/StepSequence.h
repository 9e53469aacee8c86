#pragma once

#include <functional>

namespace platform {

// Work spread over run-loop passes: a drag that moves one step per pass lets timers, observers
// and the display see each position, as with a real finger.
class StepSequence {
public:
    using Step = std::function<bool(int index)>;

    // Runs `step` with 0 at once, then with 1, 2, ... every `interval` seconds on the main run
    // loop's clock (in every mode, so also while a drag tracks), until it answers false; then
    // `done`.
    static void run(double interval, Step step, std::function<void()> done);
};

}  // namespace platform
