#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"

namespace platform {

// Default: ordinary work. Tracking: while the player drags a scroll view; timers of the default
// mode wait. Common: both.
enum class RunLoopMode { Default, Tracking, Common };

class Timer;

// The main thread's loop: timers, blocks handed to the main queue from any thread, and file
// descriptor sources. Everything that waits reads the loop's clock.
class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();

    // The clock every timer, animation and timeout reads. Tests install a manual one.
    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<ManualClock> useManualClock();
    const Clock& clock() const { return *clock_; }
    double now() const { return clock_->now(); }
    double wallNow() const { return clock_->wallNow(); }

    RunLoopMode currentMode() const { return mode_; }
    void setMode(RunLoopMode mode);  // Default or Tracking

    // Runs a block on the main thread after a delay on the loop's clock, in every mode.
    std::shared_ptr<Timer> postAfter(double seconds, std::function<void()> block);

    // File-descriptor sources; `events` is a poll() mask, the callback gets revents.
    using SourceId = std::uint64_t;
    SourceId addSource(int fd, short events, std::function<void(short)> callback);
    void removeSource(SourceId id);

    // One pass: due blocks and timers, then a poll that waits at most maxWait real seconds.
    void runOnce(double maxWait);
    // The application's loop, until stop().
    void run();
    void stop();

    // Tests with a manual clock: move time forward, firing everything that falls due in time
    // order (timers scheduled by what fires included).
    void advance(double seconds);
    // Tests with real I/O: run until the predicate holds or the real timeout passes.
    bool runUntil(const std::function<bool()>& predicate, double realTimeout);

    // Tests: forget every timer, source and block, back to the default mode and system clock.
    void resetForTesting();

    // Timers call these; not for general use.
    void addTimer(const std::shared_ptr<Timer>& timer);
    void removeTimer(const Timer* timer);
    // Work that must finish before advance() moves the clock again (dispatch timer ticks).
    void beginBackgroundWork();
    void endBackgroundWork();

private:
    friend class DispatchQueue;  // the one way to the main thread is DispatchQueue::main()

    RunLoop();
    // Hands a block to the main thread; safe from any thread.
    void post(std::function<void()> block);
    struct Source {
        SourceId id;
        int fd;
        short events;
        std::function<void(short)> callback;
    };

    bool runBlocks();
    bool fireDueTimers();
    std::shared_ptr<Timer> nextEligibleTimer() const;
    bool eligible(const Timer& timer) const;
    void pollSources(int timeoutMs);
    void waitForBackgroundWork();
    void drainWake() const;

    std::shared_ptr<Clock> clock_;
    RunLoopMode mode_ = RunLoopMode::Default;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<Source> sources_;
    SourceId nextSourceId_ = 1;
    std::uint64_t nextTimerSeq_ = 1;

    std::mutex blocksMutex_;
    std::deque<std::function<void()>> blocks_;
    int wakeFd_ = -1;
    bool stopped_ = false;

    std::mutex workMutex_;
    std::condition_variable workDone_;
    int backgroundWork_ = 0;
};

// A run-loop timer on the main loop, one-shot or repeating.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, std::function<void()> block,
                                                 RunLoopMode mode = RunLoopMode::Default);

    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const { return fireAt_; }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    RunLoopMode mode() const { return mode_; }
    // Fires now, outside the schedule; a one-shot timer is then invalid.
    void fire();

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, std::function<void()> block, RunLoopMode mode);
    void fireScheduled(double now);
    void runBlock();

    double interval_;
    bool repeats_;
    std::function<void()> block_;
    RunLoopMode mode_;
    double fireAt_ = 0;
    std::uint64_t seq_ = 0;
    bool valid_ = true;
    bool firing_ = false;
};

}  // namespace platform
