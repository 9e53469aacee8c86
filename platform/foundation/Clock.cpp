/*
 * SystemClock reads the steady clock for now() and the system clock for wallNow(). ManualClock
 * keeps a settable time under a mutex and derives wall time as wallStart_ plus now_.
 */
#include "platform/foundation/Clock.h"

#include <chrono>

namespace platform {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallNow() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double wallStart) : wallStart_(wallStart) {}

double ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

double ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wallStart_ + now_;
}

void ManualClock::setNow(double t) {
    std::lock_guard lock(mutex_);
    // Time only moves forward: setNow(5) after setNow(10) leaves 10, so now() stays monotonic.
    if (t > now_) now_ = t;
}

void ManualClock::setWallStart(double wall) {
    std::lock_guard lock(mutex_);
    wallStart_ = wall;
}

}  // namespace platform
