#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// One background thread that runs the blocks handed to it one at a time, in the order they came.
// The thread starts with the first block and lives as long as the process (it is never joined),
// so a queue is made once and never destroyed.
class SerialQueue {
public:
    // `name` (at most 15 bytes) names the thread, for debuggers and profilers.
    explicit SerialQueue(const char* name) : name_(name) {}
    ~SerialQueue() = default;  // never runs for the queues of this program: they live as long as the process
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Safe from any thread, the queue's own included.
    void async(std::function<void()> block);
    // Waits until every block handed in before the call has run. Not from the queue's thread.
    void waitUntilIdle();
    // Whether the caller runs on the queue's thread.
    bool isCurrent() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> blocks_;
    std::uint64_t handedIn_ = 0;
    std::uint64_t done_ = 0;
    bool started_ = false;
    std::thread::id thread_;
    const char* name_;
};

}  // namespace platform
