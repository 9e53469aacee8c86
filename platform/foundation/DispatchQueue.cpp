#include "platform/foundation/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

class ThreadPool {
public:
    explicit ThreadPool(unsigned count) {
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }
    void submit(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

ThreadPool& pool() {
    // Lives for the whole process; its workers are never joined.
    static ThreadPool* p = new ThreadPool(4);
    return *p;
}

}  // namespace

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue q(true);
    return q;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue q(false);
    return q;
}

void DispatchQueue::async(std::function<void()> block) const {
    if (isMain_)
        RunLoop::main().post(std::move(block));
    else
        pool().submit(std::move(block));
}

void DispatchQueue::asyncAfter(double seconds, std::function<void()> block) {
    auto schedule = [this, seconds, block = std::move(block)]() mutable {
        RunLoop::main().postAfter(seconds, [this, block = std::move(block)]() mutable { async(std::move(block)); });
    };
    if (RunLoop::isMainThread())
        schedule();
    else
        RunLoop::main().post(std::move(schedule));
}

std::shared_ptr<DispatchSourceTimer> DispatchSourceTimer::create(DispatchQueue& queue) {
    return std::shared_ptr<DispatchSourceTimer>(new DispatchSourceTimer(queue));
}

void DispatchSourceTimer::setTimer(double startSeconds, std::uint64_t intervalNanos, std::uint64_t) {
    std::lock_guard lock(mutex_);
    start_ = startSeconds < 0 ? 0 : startSeconds;
    interval_ = static_cast<double>(intervalNanos) / 1e9;
}

void DispatchSourceTimer::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void DispatchSourceTimer::resume() {
    {
        std::lock_guard lock(mutex_);
        if (resumed_ || cancelled_) return;
        resumed_ = true;
        self_ = shared_from_this();
    }
    if (RunLoop::isMainThread())
        schedule();
    else
        RunLoop::main().post([self = shared_from_this()] { self->schedule(); });
}

void DispatchSourceTimer::schedule() {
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
    RunLoop::main().beginBackgroundWork();
    queue_.async([self = shared_from_this()] {
        {
            // One tick at a time, as a source delivers them.
            std::lock_guard tickLock(self->tickMutex_);
            std::function<void()> handler;
            {
                std::lock_guard lock(self->mutex_);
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
        timer = std::move(timer_);
        self = std::move(self_);
    }
    if (timer) {
        if (RunLoop::isMainThread())
            timer->invalidate();
        else
            RunLoop::main().post([timer] { timer->invalidate(); });
    }
    // Release the self-reference after the current handler returns.
    if (self) RunLoop::main().post([self] {});
}

bool DispatchSourceTimer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void detachNewThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace platform
