/*
 * Runs blocks either on the main run loop (a queue whose state is null) or on detached worker
 * threads that share a State with the queue object. Each block gets a sequence number under the
 * state's mutex; workers wait on `ready`, take the front block, mark it running, and run it
 * unlocked. When a block finishes, `idle` wakes waitUntilIdle, which compares sequence numbers,
 * not counts. A DispatchSourceTimer holds itself through `self_` from resume() until cancel(),
 * arms main-run-loop timers from the main thread, and hands each tick to its queue's state.
 */
#include "platform/foundation/DispatchQueue.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// Shared by the queue object and its workers; every field but name and width, which are set before
// any thread starts, is read or changed only under `mutex`.
struct DispatchQueue::State {
    std::string name;
    unsigned width = 1;
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable idle;
    // Numbers come from ++handedIn, so they rise from front to back.
    std::deque<std::pair<std::uint64_t, std::function<void()>>> blocks;  // with their order of arrival
    // Ordered, so begin() is the oldest block still running.
    std::set<std::uint64_t> running;
    std::uint64_t handedIn = 0;
    unsigned threads = 0;
    bool queueGone = false;  // threads end once nothing is left
    // Threads currently inside work(), which isCurrent() searches.
    std::vector<std::thread::id> ids;

    // The first block handed in that has not yet finished, or the next to come.
    std::uint64_t oldestUnfinished() const {
        // Example: handedIn 7, nothing waiting, running {5}: min(8, 5) gives 5. Once everything is
        // done it gives 8, past any earlier target of 7.
        std::uint64_t oldest = handedIn + 1;
        if (!blocks.empty()) oldest = blocks.front().first;
        if (!running.empty()) oldest = std::min(oldest, *running.begin());
        return oldest;
    }
};

void DispatchQueue::enqueue(const std::shared_ptr<State>& state, std::function<void()> block) {
    if (!state) {
        RunLoop::main().post(std::move(block));
        return;
    }
    bool startThread = false;
    {
        std::lock_guard lock(state->mutex);
        state->blocks.emplace_back(++state->handedIn, std::move(block));
        // A thread that is idle or just starting takes the block; otherwise one more starts.
        const auto free = state->threads - static_cast<unsigned>(state->running.size());
        if (state->blocks.size() > free && state->threads < state->width) {
            ++state->threads;
            startThread = true;
        }
    }
    // The thread is started outside the lock and holds the shared state, so the State outlives the
    // queue object.
    if (startThread) std::thread([state] { work(state); }).detach();
    state->ready.notify_one();
}

DispatchQueue& DispatchQueue::main() {
    static auto* queue = new DispatchQueue();  // lives as long as the process
    return *queue;
}

DispatchQueue& DispatchQueue::global() {
    static auto* queue = new DispatchQueue("velmora-global", 4);  // lives as long as the process
    return *queue;
}

DispatchQueue::DispatchQueue(const char* name, unsigned width) : state_(std::make_shared<State>()) {
    // The system refuses a longer thread name outright.
    state_->name = std::string(name).substr(0, 15);
    // With width 0, `threads < width` would never hold and no thread would ever start.
    state_->width = width == 0 ? 1 : width;
}

DispatchQueue::~DispatchQueue() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        // Workers break only when `blocks` is empty, so every block already handed in still runs.
        state_->queueGone = true;
    }
    state_->ready.notify_all();
}

void DispatchQueue::async(std::function<void()> block) const { enqueue(state_, std::move(block)); }

void DispatchQueue::asyncAfter(double seconds, std::function<void()> block) const {
    // The state, not the queue object, is captured: the delay may outlast the queue.
    auto schedule = [state = state_, seconds, block = std::move(block)]() mutable {
        RunLoop::main().postAfter(seconds,
                                  [state, block = std::move(block)]() mutable { enqueue(state, std::move(block)); });
    };
    // postAfter is always called on the main thread; from another thread the scheduling itself is
    // posted first.
    if (RunLoop::isMainThread())
        schedule();
    else
        RunLoop::main().post(std::move(schedule));
}

void DispatchQueue::waitUntilIdle() const {
    // The main queue has no state to wait on, and a queue's own thread would wait on its own
    // unfinished block forever.
    VELMORA_CHECK(!isMain() && !isCurrent());
    std::unique_lock lock(state_->mutex);
    // Blocks of a concurrent queue finish out of order: a later one done says nothing of an
    // earlier one still running.
    const std::uint64_t target = state_->handedIn;
    // Example: target 10, block 10 done, block 9 still running: oldest is 9, not past 10, so the
    // wait goes on.
    state_->idle.wait(lock, [this, target] { return state_->oldestUnfinished() > target; });
}

bool DispatchQueue::isCurrent() const {
    if (!state_) return RunLoop::isMainThread();
    std::lock_guard lock(state_->mutex);
    return std::find(state_->ids.begin(), state_->ids.end(), std::this_thread::get_id()) != state_->ids.end();
}

void DispatchQueue::work(const std::shared_ptr<State>& state) {
    pthread_setname_np(pthread_self(), state->name.c_str());
    std::unique_lock lock(state->mutex);
    // Added under the lock before any block runs, so isCurrent() is true inside the first block.
    state->ids.push_back(std::this_thread::get_id());
    for (;;) {
        state->ready.wait(lock, [&state] { return !state->blocks.empty() || state->queueGone; });
        if (state->blocks.empty()) break;
        auto [seq, block] = std::move(state->blocks.front());
        state->blocks.pop_front();
        // Marked running before the unlock, so oldestUnfinished() never skips a block that has
        // left `blocks`.
        state->running.insert(seq);
        lock.unlock();
        block();
        // Cleared before the lock is retaken and before running.erase, so captured objects are
        // destroyed unlocked and before waitUntilIdle can return.
        block = nullptr;  // what the block held goes here, on this thread
        lock.lock();
        state->running.erase(seq);
        state->idle.notify_all();
    }
    --state->threads;
    state->ids.erase(std::find(state->ids.begin(), state->ids.end(), std::this_thread::get_id()));
}

std::shared_ptr<DispatchSourceTimer> DispatchSourceTimer::create(DispatchQueue& queue) {
    // A plain new, since the constructor is private to make_shared.
    return std::shared_ptr<DispatchSourceTimer>(new DispatchSourceTimer(queue));
}

void DispatchSourceTimer::setTimer(double startSeconds, std::uint64_t intervalNanos, std::uint64_t) {
    std::lock_guard lock(mutex_);
    start_ = startSeconds < 0 ? 0 : startSeconds;
    // Example: 500000000 ns gives 0.5 s; an interval of 0 gives a single tick.
    interval_ = static_cast<double>(intervalNanos) / 1e9;
}

void DispatchSourceTimer::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void DispatchSourceTimer::resume() {
    {
        std::lock_guard lock(mutex_);
        // A second resume, or one after cancel, does nothing; `self_` keeps the source alive until
        // cancel.
        if (resumed_ || cancelled_) return;
        resumed_ = true;
        self_ = shared_from_this();
    }
    if (RunLoop::isMainThread())
        schedule();
    else
        DispatchQueue::main().async([self = shared_from_this()] { self->schedule(); });
}

void DispatchSourceTimer::schedule() {
    // Timer callbacks hold only a weak pointer; `self_` alone keeps the source alive.
    std::weak_ptr<DispatchSourceTimer> weak = shared_from_this();
    auto first = Timer::scheduledTimer(
        start_, false,
        [weak] {
            auto self = weak.lock();
            if (!self || self->isCancelled()) return;
            self->tick();
            if (self->interval_ > 0 && !self->isCancelled()) {
                auto repeating = Timer::scheduledTimer(
                    self->interval_, true,
                    [weak] {
                        if (auto s = weak.lock()) s->tick();
                    },
                    RunLoopMode::Common);
                // Checked under the lock: a cancel that ran after isCancelled() would have missed
                // this timer, so it is invalidated here.
                std::lock_guard lock(self->mutex_);
                if (self->cancelled_)
                    repeating->invalidate();
                else
                    self->timer_ = repeating;
            }
        },
        RunLoopMode::Common);
    std::lock_guard lock(mutex_);
    timer_ = first;
}

void DispatchSourceTimer::tick() {
    if (isCancelled()) return;
    // Paired with endBackgroundWork at the end of the block, which runs even when the handler is
    // skipped.
    RunLoop::main().beginBackgroundWork();
    DispatchQueue::enqueue(queue_, [self = shared_from_this()] {
        {
            // One tick at a time, as a source delivers them.
            std::lock_guard tickLock(self->tickMutex_);
            std::function<void()> handler;
            {
                std::lock_guard lock(self->mutex_);
                // Copied under `mutex_` and called outside it, so the handler can call cancel()
                // without deadlock; `tickMutex_` keeps ticks apart on a concurrent queue.
                if (!self->cancelled_) handler = self->handler_;
            }
            if (handler) handler();
        }
        RunLoop::main().endBackgroundWork();
    });
}

void DispatchSourceTimer::cancel() {
    std::shared_ptr<Timer> timer;
    std::shared_ptr<DispatchSourceTimer> self;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        // Taken out under the lock and acted on after it, so a second cancel finds nothing to
        // invalidate.
        timer = std::move(timer_);
        self = std::move(self_);
    }
    if (timer) {
        // The timer is invalidated only on the main thread.
        if (RunLoop::isMainThread())
            timer->invalidate();
        else
            DispatchQueue::main().async([timer] { timer->invalidate(); });
    }
    // Release the self-reference after the current handler returns.
    if (self) DispatchQueue::main().async([self] {});
}

bool DispatchSourceTimer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace platform
