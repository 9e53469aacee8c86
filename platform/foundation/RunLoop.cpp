/*
 * A single event loop for the main thread: other threads hand it blocks through post(), which
 * queues them under a mutex and bumps an eventfd to wake poll(). Each runOnce pass runs queued
 * blocks, fires due timers (earliest fire date first, creation order on ties), polls the
 * file-descriptor sources until the next timer or the wait limit, then runs blocks and timers
 * again. Time comes from a replaceable clock; with a manual clock, advance() steps it from one
 * timer's fire date to the next.
 */
#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/Check.h"

namespace platform {

namespace {
// Set by the first call to main(); whichever thread makes that call counts as the main thread from
// then on.
std::thread::id gMainThread;
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = [] {
        gMainThread = std::this_thread::get_id();
        return new RunLoop();
    }();
    return *loop;
}

bool RunLoop::isMainThread() {
    main();
    return std::this_thread::get_id() == gMainThread;
}

// If eventfd fails, wakeFd_ stays negative: post() then skips the write, and poll() ignores a
// negative descriptor.
RunLoop::RunLoop() : clock_(std::make_shared<SystemClock>()) { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void RunLoop::setClock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }

std::shared_ptr<ManualClock> RunLoop::useManualClock() {
    auto manual = std::make_shared<ManualClock>();
    setClock(manual);
    return manual;
}

void RunLoop::setMode(RunLoopMode mode) {
    // Common marks a timer that runs in any mode and is not a loop mode itself, so the loop runs
    // in Default and still fires Common timers.
    if (mode == RunLoopMode::Common) mode = RunLoopMode::Default;
    mode_ = mode;
}

void RunLoop::post(std::function<void()> block) {
    {
        std::lock_guard lock(blocksMutex_);
        blocks_.push_back(std::move(block));
    }
    std::uint64_t one = 1;
    // Each post adds 1 to the eventfd counter; one read in drainWake resets the whole count, so
    // many posts cost one wake-up.
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

std::shared_ptr<Timer> RunLoop::postAfter(double seconds, std::function<void()> block) {
    // Common, so the block runs whatever the loop's mode; this goes through addTimer and so must
    // be called on the main thread.
    return Timer::scheduledTimer(seconds, false, std::move(block), RunLoopMode::Common);
}

RunLoop::SourceId RunLoop::addSource(int fd, short events, std::function<void(short)> callback) {
    VELMORA_CHECK(isMainThread());
    SourceId id = nextSourceId_++;
    sources_.push_back({id, fd, events, std::move(callback)});
    return id;
}

void RunLoop::removeSource(SourceId id) {
    VELMORA_CHECK(isMainThread());
    std::erase_if(sources_, [id](const Source& s) { return s.id == id; });
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    VELMORA_CHECK(isMainThread());
    // seq_ orders timers that share a fire date: the one added earlier fires first.
    timer->seq_ = nextTimerSeq_++;
    timers_.push_back(timer);
}

void RunLoop::removeTimer(const Timer* timer) {
    VELMORA_CHECK(isMainThread());
    std::erase_if(timers_, [timer](const std::shared_ptr<Timer>& t) { return t.get() == timer; });
}

bool RunLoop::eligible(const Timer& timer) const {
    return timer.valid_ && (timer.mode_ == RunLoopMode::Common || timer.mode_ == mode_);
}

std::shared_ptr<Timer> RunLoop::nextEligibleTimer() const {
    std::shared_ptr<Timer> best;
    for (const auto& t : timers_) {
        if (!eligible(*t)) continue;
        // Linear scan; e.g. two timers due at 5.0 with seq 3 and 7 fire 3 first, then 7.
        if (!best || t->fireAt_ < best->fireAt_ || (t->fireAt_ == best->fireAt_ && t->seq_ < best->seq_)) best = t;
    }
    return best;
}

bool RunLoop::runBlocks() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(blocksMutex_);
        // Swapping out the whole queue means blocks posted while this batch runs wait for the next
        // call; the return says whether any block ran.
        batch.swap(blocks_);
    }
    for (auto& block : batch) block();
    return !batch.empty();
}

bool RunLoop::fireDueTimers() {
    bool fired = false;
    // Bounded so that a zero-interval repeating timer cannot hold the loop for ever.
    for (int i = 0; i < 100000; ++i) {
        auto next = nextEligibleTimer();
        double t = now();
        // now() is read again each round, so a timer that a block scheduled for zero seconds fires
        // within this same call.
        if (!next || next->fireAt_ > t) break;
        next->fireScheduled(t);
        fired = true;
        runBlocks();
    }
    return fired;
}

void RunLoop::drainWake() const {
    std::uint64_t value;
    while (read(wakeFd_, &value, sizeof value) > 0) {}
}

void RunLoop::pollSources(int timeoutMs) {
    std::vector<pollfd> fds;
    // Index 0 is the wake descriptor, so fds[i] belongs to the source ids[i - 1].
    fds.push_back({wakeFd_, POLLIN, 0});
    std::vector<SourceId> ids;
    for (const auto& s : sources_) {
        fds.push_back({s.fd, s.events, 0});
        ids.push_back(s.id);
    }
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0) return;
    if (fds[0].revents) drainWake();
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        // A callback may have removed this source or others; look it up again.
        auto it = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.id == ids[i - 1]; });
        if (it == sources_.end()) continue;
        // Copied because a callback that removes its own source would otherwise destroy the
        // function while it runs.
        auto callback = it->callback;
        callback(fds[i].revents);
    }
}

void RunLoop::runOnce(double maxWait) {
    VELMORA_CHECK(isMainThread());
    runBlocks();
    fireDueTimers();
    double wait = std::max(0.0, maxWait);
    {
        std::lock_guard lock(blocksMutex_);
        // Pending blocks make the poll return at once instead of sleeping.
        if (!blocks_.empty()) wait = 0;
    }
    // A manual clock does not move during the poll, so its timers do not shorten the wait; they
    // become due only when advance() moves the time.
    if (!clock_->isManual()) {
        if (auto next = nextEligibleTimer()) wait = std::min(wait, std::max(0.0, next->fireAt_ - now()));
    }
    // Rounded up: a timer due in 0.4 ms gives a 1 ms poll rather than a string of zero-timeout
    // polls.
    pollSources(static_cast<int>(std::ceil(wait * 1000.0)));
    runBlocks();
    fireDueTimers();
}

void RunLoop::run() {
    stopped_ = false;
    while (!stopped_) runOnce(1.0);
}

void RunLoop::stop() {
    stopped_ = true;
    // The empty block wakes a sleeping poll so the loop sees stopped_ without waiting out its
    // timeout.
    post([] {});
}

void RunLoop::beginBackgroundWork() {
    std::lock_guard lock(workMutex_);
    ++backgroundWork_;
}

void RunLoop::endBackgroundWork() {
    {
        std::lock_guard lock(workMutex_);
        --backgroundWork_;
    }
    workDone_.notify_all();
}

void RunLoop::waitForBackgroundWork() {
    std::unique_lock lock(workMutex_);
    // Returns after at most 5 seconds even if work is still counted.
    workDone_.wait_for(lock, std::chrono::seconds(5), [this] { return backgroundWork_ == 0; });
}

void RunLoop::advance(double seconds) {
    VELMORA_CHECK(isMainThread());
    auto manual = std::dynamic_pointer_cast<ManualClock>(clock_);
    const double target = now() + std::max(0.0, seconds);
    // Repeats until a pass runs no block, since blocks and finishing background work may post more
    // blocks.
    auto settle = [this] {
        pollSources(0);
        do {
            runBlocks();
            waitForBackgroundWork();
        } while (runBlocks());
    };
    settle();
    fireDueTimers();
    settle();
    while (manual) {
        auto next = nextEligibleTimer();
        if (!next || next->fireAt_ > target) break;
        // Time jumps to each due timer's own date in turn: advance(3) from 0 with one-shot timers
        // at 1 and 2.5 sets now to 1, then 2.5, then 3; with a system clock this loop is skipped
        // and only what is already due runs.
        manual->setNow(next->fireAt_);
        fireDueTimers();
        settle();
    }
    if (manual) manual->setNow(target);
    fireDueTimers();
    settle();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double realTimeout) {
    using namespace std::chrono;
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(realTimeout));
    while (!predicate()) {
        auto left = duration<double>(deadline - steady_clock::now()).count();
        if (left <= 0) return predicate();
        // Slices of at most 10 ms keep the predicate checked often.
        runOnce(std::min(left, 0.01));
    }
    return true;
}

void RunLoop::resetForTesting() {
    // Dropping a block may destroy what it captured, which may invalidate other timers and so
    // change timers_: work on a list taken out of it.
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& t : timers) {
        t->valid_ = false;
        // A timer whose block is running keeps it; runBlock lets go of it when the block returns,
        // since valid_ is now false.
        if (!t->firing_) t->block_ = nullptr;
    }
    auto sources = std::move(sources_);
    sources_.clear();
    sources.clear();
    {
        std::lock_guard lock(blocksMutex_);
        blocks_.clear();
    }
    // Blocks that background work posted while finishing are dropped by the second clear.
    waitForBackgroundWork();
    {
        std::lock_guard lock(blocksMutex_);
        blocks_.clear();
    }
    mode_ = RunLoopMode::Default;
    clock_ = std::make_shared<SystemClock>();
    stopped_ = false;
}

// Timer

Timer::Timer(double interval, bool repeats, std::function<void()> block, RunLoopMode mode)
    : interval_(interval), repeats_(repeats), block_(std::move(block)), mode_(mode) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, std::function<void()> block,
                                             RunLoopMode mode) {
    // Like the platform's timers: a repeating interval is never below a tenth of a millisecond.
    if (interval < 0) interval = 0;
    // A repeating interval above zero also keeps the division in fireScheduled defined; a one-shot
    // timer may keep 0.
    if (repeats && interval < 0.0001) interval = 0.0001;
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(block), mode));
    RunLoop& loop = RunLoop::main();
    timer->fireAt_ = loop.now() + interval;
    loop.addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    RunLoop::main().removeTimer(this);
    // Like the platform, an invalid timer lets go of what its block holds.
    if (!firing_) block_ = nullptr;
}

void Timer::fire() {
    if (!valid_) return;
    // Keeps the timer alive if its block drops the last outside reference.
    auto self = shared_from_this();
    runBlock();
    if (!repeats_) invalidate();
}

void Timer::runBlock() {
    firing_ = true;
    auto block = block_;
    if (block) block();
    firing_ = false;
    // A block that invalidated its own timer left block_ in place; it is let go here.
    if (!valid_) block_ = nullptr;
}

void Timer::fireScheduled(double now) {
    auto self = shared_from_this();
    if (repeats_) {
        // Missed fire dates are skipped, not fired in a burst.
        double next = fireAt_ + interval_;
        // Skipping missed dates: interval 1, fireAt_ 10 and now 13.5 give 10 + 1 × (floor(3.5) +
        // 1) = 14.
        if (next <= now) next = fireAt_ + interval_ * (std::floor((now - fireAt_) / interval_) + 1);
        fireAt_ = next;
    } else {
        // Valid while its block runs, invalid afterwards, as the platform does.
        RunLoop::main().removeTimer(this);
    }
    runBlock();
    if (!repeats_) {
        valid_ = false;
        block_ = nullptr;
    }
}

}  // namespace platform
