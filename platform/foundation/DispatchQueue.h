#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class Timer;

// The main queue (blocks on the main run loop) and the global queue (a small thread pool).
class DispatchQueue {
public:
    static DispatchQueue& main();
    static DispatchQueue& global();

    void async(std::function<void()> block) const;
    void asyncAfter(double seconds, std::function<void()> block);
    bool isMain() const { return isMain_; }

private:
    explicit DispatchQueue(bool isMain) : isMain_(isMain) {}
    bool isMain_;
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
    explicit DispatchSourceTimer(DispatchQueue& queue) : queue_(queue) {}
    void schedule();
    void tick();

    DispatchQueue& queue_;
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

// A thread of its own, not joined.
void detachNewThread(std::function<void()> body);

}  // namespace platform
