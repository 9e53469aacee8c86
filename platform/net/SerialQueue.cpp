/*
 * Runs handed-in blocks in arrival order on one detached worker thread, started with the first
 * block. async enqueues and bumps handedIn_ under the mutex. The worker bumps done_ after each
 * block, and waitUntilIdle waits for done_ to reach the count it saw.
 */
#include "platform/net/SerialQueue.h"

#include <pthread.h>

namespace platform {

void SerialQueue::async(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
        ++handedIn_;
        if (!started_) {
            started_ = true;
            std::thread worker([this] { run(); });
            // The id is stored under the lock, so isCurrent never reads it half-set.
            thread_ = worker.get_id();
            worker.detach();
        }
    }
    ready_.notify_one();
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // Only blocks already handed in are waited for: with handedIn_ at 5, this returns once done_
    // reaches 5, even if more arrive meanwhile.
    const std::uint64_t target = handedIn_;
    idle_.wait(lock, [this, target] { return done_ >= target; });
}

bool SerialQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return started_ && std::this_thread::get_id() == thread_;
}

void SerialQueue::run() {
    pthread_setname_np(pthread_self(), name_);
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !blocks_.empty(); });
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        // Runs outside the lock, so a block may call async on this same queue without deadlocking.
        block();
        block = nullptr;  // what the block held goes here, on this thread
        {
            std::lock_guard lock(mutex_);
            ++done_;
        }
        idle_.notify_all();
    }
}

}  // namespace platform
