/*
 * Tests the main RunLoop, its Timers and the DispatchQueue paths into it. Under useManualClock,
 * advance moves the clock forward and fires what falls due in time order, including work scheduled
 * while it runs, so timer cases are exact. runUntil instead spins the loop on real time until a
 * predicate holds or its timeout passes; it is used for work arriving from other threads or
 * descriptors. Run-loop modes decide which timers may fire: Tracking holds back Default-mode
 * timers but not Common ones.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/VelmoraTest.h"

using platform::RunLoop;
using platform::RunLoopMode;
using platform::Timer;

class RunLoopTest : public velmora::test::VelmoraTest {};

TEST_F(RunLoopTest, AdvanceFiresTimersInTimeOrderIncludingOnesScheduledByWhatFires) {
    useManualClock();
    std::vector<std::string> fired;
    Timer::scheduledTimer(2.0, false, [&] { fired.push_back("b@2"); });
    Timer::scheduledTimer(1.0, false, [&] {
        fired.push_back("a@1");
        Timer::scheduledTimer(0.5, false, [&] { fired.push_back("c@1.5"); });
    });
    Timer::scheduledTimer(3.5, false, [&] { fired.push_back("late"); });
    // Timers fall due at 1, 2 and 3.5; the one at 1 adds another due at 1.5, which must run before
    // the one at 2, while the one at 3.5 is still waiting at 3.
    advance(3.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1", "c@1.5", "b@2"}));
    EXPECT_DOUBLE_EQ(RunLoop::main().now(), 3.0);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEachIntervalAndStopsWhenInvalidatedFromItsOwnBlock) {
    useManualClock();
    int count = 0;
    std::shared_ptr<Timer> timer;
    // The block reads timer by reference, and it is assigned before the first firing at 1 second.
    timer = Timer::scheduledTimer(1.0, true, [&] {
        ++count;
        EXPECT_TRUE(timer->isValid());
        if (count == 3) timer->invalidate();
    });
    // Ten seconds would allow ten firings; invalidating inside the third leaves the count at 3.
    advance(10.0);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, OneShotTimerIsValidInsideItsBlockAndInvalidAfter) {
    useManualClock();
    bool validInside = false;
    std::shared_ptr<Timer> timer;
    timer = Timer::scheduledTimer(0.3, false, [&] { validInside = timer->isValid(); });
    EXPECT_TRUE(timer->isValid());
    advance(0.29);
    EXPECT_FALSE(validInside);
    advance(0.01);
    EXPECT_TRUE(validInside);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, InvalidatedTimerNeverFires) {
    useManualClock();
    bool fired = false;
    auto timer = Timer::scheduledTimer(1.0, false, [&] { fired = true; });
    timer->invalidate();
    advance(2.0);
    EXPECT_FALSE(fired);
}

TEST_F(RunLoopTest, DefaultModeTimersWaitWhileTrackingCommonOnesDoNot) {
    useManualClock();
    int normal = 0, common = 0;
    Timer::scheduledTimer(1.0, false, [&] { ++normal; });
    Timer::scheduledTimer(
        1.0, false, [&] { ++common; }, RunLoopMode::Common);
    RunLoop::main().setMode(RunLoopMode::Tracking);
    advance(2.0);
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(common, 1);
    RunLoop::main().setMode(RunLoopMode::Default);
    // advance(0) fires what is already due without moving the clock.
    advance(0);
    EXPECT_EQ(normal, 1);
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedFireDates) {
    useManualClock();
    int count = 0;
    Timer::scheduledTimer(1.0, true, [&] { ++count; });
    RunLoop::main().setMode(RunLoopMode::Tracking);
    // While tracking, the fire dates 1 through 5 all pass unserved.
    advance(5.5);
    RunLoop::main().setMode(RunLoopMode::Default);
    advance(0);
    EXPECT_EQ(count, 1);  // one late firing, not five
    advance(0.5);
    EXPECT_EQ(count, 2);  // back on its schedule at 6
}

TEST_F(RunLoopTest, BlocksPostedFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::vector<int> seen;
    std::atomic<bool> allMain{true};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            platform::DispatchQueue::main().async([&, i] {
                if (!RunLoop::isMainThread()) allMain = false;
                seen.push_back(i);
            });
    });
    worker.join();
    // The join has already queued all 100 blocks; runUntil lets the main loop drain them, and they
    // must arrive in posting order.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allMain);
}

TEST_F(RunLoopTest, FileDescriptorSourceReportsReadableSocket) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    short got = 0;
    auto id = RunLoop::main().addSource(fds[0], POLLIN, [&](short revents) { got = revents; });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(runUntil([&] { return got != 0; }));
    EXPECT_TRUE(got & POLLIN);
    // The source is removed before the descriptors close, so the loop never watches a closed
    // descriptor.
    RunLoop::main().removeSource(id);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterTheRealTimeout) {
    EXPECT_FALSE(runUntil([] { return false; }, 0.05));
}

TEST_F(RunLoopTest, DispatchTimerSourceCountsDownOnTheManualClockAndCancelsItself) {
    useManualClock();
    // The shape of a five-second countdown: first tick now, then every second.
    auto counter = std::make_shared<int>(5);
    std::vector<double> ticks;
    bool finished = false;
    auto source = platform::DispatchSourceTimer::create(platform::DispatchQueue::global());
    // A weak reference keeps the handler from owning the source it cancels.
    std::weak_ptr<platform::DispatchSourceTimer> weak = source;
    // Start now, then every 1,000,000,000 nanoseconds, that is one second, with no leeway.
    source->setTimer(0, 1'000'000'000ull, 0);
    // Ticks at 0 to 4 take the counter from 5 to 0; the tick at 5 finds it at 0, cancels and posts
    // the finish to the main queue, so no tick follows and advance(4.5) leaves it unfinished.
    source->setEventHandler([counter, weak, &ticks, &finished] {
        ticks.push_back(RunLoop::main().now());
        if (*counter > 0) {
            --*counter;
        } else if (auto s = weak.lock()) {
            s->cancel();
            platform::DispatchQueue::main().async([&finished] { finished = true; });
        }
    });
    source->resume();
    source.reset();  // the resumed source keeps itself alive
    advance(4.5);
    EXPECT_EQ(*counter, 0);
    EXPECT_FALSE(finished);
    advance(1.0);
    EXPECT_TRUE(finished);
    advance(5.0);
    EXPECT_EQ(ticks, (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

TEST_F(RunLoopTest, MainQueueAsyncAfterRunsOnTheClock) {
    useManualClock();
    bool ran = false;
    platform::DispatchQueue::main().asyncAfter(2.0, [&] { ran = true; });
    advance(1.9);
    EXPECT_FALSE(ran);
    advance(0.1);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, TimersLetGoOfTheirBlocksOnceDone) {
    useManualClock();
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    // Both blocks hold copies of held; invalidating frees the repeating timer's copy, and the
    // one-shot's copy goes after it fires at 1.
    auto oneShot = Timer::scheduledTimer(1.0, false, [held] {});
    auto cancelled = Timer::scheduledTimer(1.0, true, [held] {});
    held.reset();
    cancelled->invalidate();
    EXPECT_FALSE(watch.expired());  // the one-shot still holds it
    advance(1.0);
    EXPECT_TRUE(watch.expired());
}
