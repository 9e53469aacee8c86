/*
 * Tests DispatchQueue: serial order, the limit set by a concurrent queue's width, what
 * waitUntilIdle waits for, asyncAfter against the run loop's manual clock, where captured state is
 * released, destruction while blocks still run, and thread names. Gate holds blocks until the test
 * opens it, so a test can pin a chosen number of blocks in flight. threadsNamed counts the
 * process's threads by name through /proc/self/task. This lets a test see a queue's threads appear
 * and end.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "tests/support/VelmoraTest.h"

namespace {

using platform::DispatchQueue;

// Holds the blocks that pass it until the test opens it.
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        // The predicate makes pass return at once if the gate is already open, and it guards
        // against spurious wakeups.
        changed_.wait(lock, [this] { return open_; });
    }
    // Notifies under the lock: a waiter may destroy the gate as soon as it is through.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

std::string currentThreadName() {
    // The buffer is 16 bytes because a Linux thread name holds at most 15 characters plus the
    // terminating NUL.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// How many of this process's threads bear `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    // -1 means /proc could not be read, which never equals a real count.
    if (!tasks) return -1;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        // Entries starting with '.' are the directory's own links. getline drops the line feed
        // that ends each comm file.
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    closedir(tasks);
    return count;
}

class DispatchQueueTest : public velmora::test::VelmoraTest {};

TEST_F(DispatchQueueTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
    DispatchQueue queue{"velmora-serial"};
    std::vector<int> order;  // unguarded: only one block may touch it at a time
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            const int now = ++inside;
            // The load-then-store maximum is exact only when blocks never overlap, and any overlap
            // would push `most` above 1.
            most = std::max(most.load(), now);
            order.push_back(i);
            --inside;
        });
    queue.waitUntilIdle();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(most, 1);
}

TEST_F(DispatchQueueTest, ConcurrentQueueRunsUpToItsWidthAtOnceAndNoMore) {
    for (unsigned width : {2u, 3u, 4u}) {
        SCOPED_TRACE(width);
        DispatchQueue queue{"velmora-wide", width};
        Gate gate;
        std::mutex mutex;
        std::condition_variable changed;
        unsigned inside = 0;
        unsigned most = 0;
        std::set<std::thread::id> threads;
        // Every block waits at the gate, which opens only once `width` of them wait there together.
        for (unsigned i = 0; i < 3 * width; ++i)
            queue.async([&] {
                {
                    std::lock_guard lock(mutex);
                    most = std::max(most, ++inside);
                    threads.insert(std::this_thread::get_id());
                }
                changed.notify_all();
                gate.pass();
                std::lock_guard lock(mutex);
                --inside;
            });
        {
            std::unique_lock lock(mutex);
            // The wait gives up after 30 seconds if fewer than `width` blocks ever reach the gate
            // together.
            const bool filled = changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside == width; });
            EXPECT_TRUE(filled) << inside << " blocks at the gate";
        }
        gate.open();
        queue.waitUntilIdle();
        EXPECT_EQ(inside, 0u);
        EXPECT_EQ(most, width);
        // `most` equal to width shows the limit is never passed, and exactly `width` distinct
        // threads show the queue used that many.
        EXPECT_EQ(threads.size(), width);
    }
}

TEST_F(DispatchQueueTest, WaitUntilIdleWaitsForEarlierBlocksWhileLaterOnesFinish) {
    // On a concurrent queue, blocks handed in after the wait began finish while an earlier one
    // still runs; the wait is for the earlier one.
    DispatchQueue queue{"velmora-idle", 2};
    Gate gate;
    std::atomic<bool> earlierDone{false};
    std::atomic<bool> stop{false};
    queue.async([&] {
        gate.pass();
        earlierDone = true;
    });
    std::thread producer([&] {
        // One short block at a time; the thousandth lets the earlier block go.
        for (int n = 1; !stop; ++n) {
            Gate finished;
            // Each block captures its own `finished` gate by reference. The producer waits on that
            // gate before the loop ends, so the gate is never destroyed while its block still uses
            // it.
            queue.async([&finished, &gate, n] {
                if (n == 1000) gate.open();
                finished.open();
            });
            finished.pass();
        }
    });
    // The wait can end only after block 1000 opens the gate. If it also waited for blocks queued
    // later, it would never return while the producer keeps queuing.
    queue.waitUntilIdle();
    EXPECT_TRUE(earlierDone);
    stop = true;
    producer.join();
    // Once the producer has stopped, this second wait drains its last block.
    queue.waitUntilIdle();
}

TEST_F(DispatchQueueTest, AsyncAfterHandsTheBlockToTheQueueOnTheRunLoopsClock) {
    // From here the run loop's clock moves only when advance() is called.
    useManualClock();
    DispatchQueue queue{"velmora-later"};
    std::mutex mutex;
    std::vector<std::string> ran;
    auto record = [&](const std::string& what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            ran.push_back(queue.isCurrent() ? what : what + " off the queue");
        };
    };
    auto seen = [&] {
        queue.waitUntilIdle();
        std::lock_guard lock(mutex);
        return ran;
    };
    // The two delays end at the same point from different starts. The one asked from the queue
    // begins after the queue has run, so at 1.0 s only it has fired, and at 2.0 s both have.
    queue.asyncAfter(2.0, record("from the main thread, 2 s"));
    // Asked from the queue's own thread: the delay starts on the main thread's next turn.
    queue.async([&] { queue.asyncAfter(1.0, record("from the queue, 1 s")); });
    // This wait makes sure the inner asyncAfter was requested before the clock moves.
    queue.waitUntilIdle();
    advance(0.9);
    EXPECT_TRUE(seen().empty());
    advance(0.1);
    EXPECT_EQ(seen(), std::vector<std::string>{"from the queue, 1 s"});
    advance(0.9);
    EXPECT_EQ(seen().size(), 1u);
    advance(0.1);
    EXPECT_EQ(seen(), (std::vector<std::string>{"from the queue, 1 s", "from the main thread, 2 s"}));
}

TEST_F(DispatchQueueTest, WhatABlockHeldIsReleasedOnTheQueuesThreadBeforeTheWaitEnds) {
    struct Held {
        Held(const DispatchQueue& queue, std::atomic<int>& releasedOnQueue)
            : queue(queue), releasedOnQueue(releasedOnQueue) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (queue.isCurrent()) ++releasedOnQueue;
        }
        const DispatchQueue& queue;
        std::atomic<int>& releasedOnQueue;
    };
    for (unsigned width : {1u, 4u}) {
        SCOPED_TRACE(width);
        DispatchQueue queue{"velmora-release", width};
        std::atomic<int> releasedOnQueue{0};
        for (int i = 0; i < 20; ++i) {
            auto held = std::make_shared<Held>(queue, releasedOnQueue);
            // After the move, only the block holds the Held, so it is destroyed when the queue
            // lets go of the block.
            queue.async([held = std::move(held)] {});
        }
        queue.waitUntilIdle();
        // All 20 destructors ran on a queue thread, and they ran before waitUntilIdle returned.
        EXPECT_EQ(releasedOnQueue, 20);
    }
}

TEST_F(DispatchQueueTest, QueueDestroyedWhileABlockRunsFinishesItsBlocksThenItsThreadsEnd) {
    // The queue is allocated on the heap so it can be deleted while its blocks are still held at
    // the gate.
    auto* queue = new DispatchQueue("velmora-gone", 2);
    Gate gate;
    auto ran = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 3; ++i)
        queue->async([&gate, ran] {
            gate.pass();
            ++*ran;
        });
    // Both threads of the width-2 queue exist, and they hold two blocks at the gate while the
    // third is still queued.
    ASSERT_TRUE(runUntil([] { return threadsNamed("velmora-gone") == 2; }));
    // The queue is deleted while blocks still wait at the gate and one has not started.
    delete queue;
    gate.open();
    // The blocks touch only what they captured; the queue's threads run them all, then end.
    ASSERT_TRUE(runUntil([] { return threadsNamed("velmora-gone") == 0; }));
    // All three blocks ran even though the queue was gone before any of them finished.
    EXPECT_EQ(*ran, 3);
}

TEST_F(DispatchQueueTest, ThreadsBearTheQueuesNameAndKnowTheirQueue) {
    struct Case {
        const char* name;
        unsigned width;
        const char* shown;  // the system keeps 15 bytes
    };
    DispatchQueue other{"velmora-other"};
    for (const Case& c :
         {Case{"velmora-named", 1, "velmora-named"}, Case{"velmora-named-wide", 3, "velmora-named-w"}}) {
        SCOPED_TRACE(c.name);
        DispatchQueue queue{c.name, c.width};
        std::mutex mutex;
        std::set<std::string> names;
        std::atomic<int> onQueue{0};
        std::atomic<int> onOther{0};
        for (int i = 0; i < 6; ++i)
            queue.async([&] {
                onQueue += queue.isCurrent();
                // No block on this queue finds the other queue or the main queue current.
                onOther += other.isCurrent() || DispatchQueue::main().isCurrent();
                std::lock_guard lock(mutex);
                names.insert(currentThreadName());
            });
        queue.waitUntilIdle();
        EXPECT_EQ(names, std::set<std::string>{c.shown});
        EXPECT_EQ(onQueue, 6);
        EXPECT_EQ(onOther, 0);
        // The test's own thread is not one of the queue's threads.
        EXPECT_FALSE(queue.isCurrent());
    }
    std::string globalName;
    DispatchQueue::global().async([&] { globalName = currentThreadName(); });
    DispatchQueue::global().waitUntilIdle();
    EXPECT_EQ(globalName, "velmora-global");
    // The test body runs on the main queue's thread.
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
}

}  // namespace
