/*
 * Runs a step function over run-loop passes: State holds the step, interval and completion, and
 * each next() runs the step with the following index, then posts itself after the interval while
 * the step answers true.
 */
#include "platform/shell/StepSequence.h"

#include <memory>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

struct State : std::enable_shared_from_this<State> {
    double interval;
    StepSequence::Step step;
    std::function<void()> done;
    int index = 0;

    void next() {
        if (!step(index++)) {
            // done is moved out, so it runs only once.
            auto finish = std::move(done);
            if (finish) finish();
            return;
        }
        auto self = shared_from_this();
        RunLoop::main().postAfter(interval, [self] { self->next(); });
    }
};

}  // namespace

void StepSequence::run(double interval, Step step, std::function<void()> done) {
    auto state = std::make_shared<State>();
    state->interval = interval;
    state->step = std::move(step);
    state->done = std::move(done);
    state->next();
}

}  // namespace platform
