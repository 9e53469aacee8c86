#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class Timer;

// The one way work leaves the main thread and comes back to it. The main queue runs its blocks
// on the main run loop, in the order they came; every other queue has threads of its own, named
// for debuggers and profilers, started as blocks come and never joined. A serial queue (width 1)
// runs one block at a time in the order they came; a concurrent one runs up to `width` at once.
// The threads share the queue's state with the queue object, so a queue may be destroyed (at
// exit, say) while its threads still run: they finish every block handed in, then end.
class DispatchQueue {
public:
    // Blocks on the main run loop; safe to hand to from any thread.
    static DispatchQueue& main();
    // Four threads for short work of any kind (`velmora-global`).
    static DispatchQueue& global();

    // `name` names each thread; the system keeps its first 15 bytes.
    explicit DispatchQueue(const char* name, unsigned width = 1);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // Safe from any thread, the queue's own included. What the block captured is released on the
    // queue's thread, after it has run.
    void async(std::function<void()> block) const;
    // Hands the block to the queue after a delay on the main run loop's clock, so a manual clock
    // drives it in tests.
    void asyncAfter(double seconds, std::function<void()> block) const;
    // Waits until every block handed in before the call has run and been released, however many
    // came later. Not from the queue's own threads; the main queue is awaited with
    // RunLoop::runUntil instead.
    void waitUntilIdle() const;
    // Whether the caller runs on one of the queue's threads (for the main queue, the main thread).
    bool isCurrent() const;
    bool isMain() const { return state_ == nullptr; }

private:
    friend class DispatchSourceTimer;
    struct State;
    DispatchQueue() = default;  // the main queue
    static void enqueue(const std::shared_ptr<State>& state, std::function<void()> block);
    static void work(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

// A timer source on a queue. Its schedule runs off the main run loop's clock, so a manual
// clock drives it in tests; its handler runs on the source's queue, one tick at a time.
class DispatchSourceTimer : public std::enable_shared_from_this<DispatchSourceTimer> {
public:
    static std::shared_ptr<DispatchSourceTimer> create(DispatchQueue& queue);

    // First tick `startSeconds` from now, then every `intervalNanos`.
    void setTimer(double startSeconds, std::uint64_t intervalNanos, std::uint64_t leewayNanos);
    void setEventHandler(std::function<void()> handler);
    // Starts ticking. The source keeps itself alive until cancelled.
    void resume();
    // Safe from its own handler and from any thread.
    void cancel();
    bool isCancelled() const;

private:
    explicit DispatchSourceTimer(const DispatchQueue& queue) : queue_(queue.state_) {}
    void schedule();
    void tick();

    std::shared_ptr<DispatchQueue::State> queue_;  // the queue's state: the source may outlive the queue
    double start_ = 0;
    double interval_ = 0;
    std::function<void()> handler_;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    bool resumed_ = false;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<DispatchSourceTimer> self_;
    std::mutex tickMutex_;
};

}  // namespace platform
