/*
 * Death tests for the check facility: the message checkFailed prints, whether VELMORA_CHECK
 * evaluates its condition, and the main-thread checks that Timer and RunLoop make when called from
 * another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Check.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/VelmoraTest.h"

namespace {

class CheckDeathTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        // The threadsafe style re-runs the test binary for each death test instead of forking the
        // current process, which matters here because the statements start threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        VelmoraTest::SetUp();
    }
};

TEST_F(CheckDeathTest, AFailedCheckStopsTheProcessNamingTheConditionAndItsPlace) {
    EXPECT_DEATH(platform::checkFailed("index < count", "platform/ui/Thing.cpp", 42),
                 "velmora: check failed: index < count at platform/ui/Thing.cpp:42");
}

TEST_F(CheckDeathTest, TheConditionIsEvaluatedOnlyWhereChecksAreOn) {
    int evaluated = 0;
    VELMORA_CHECK(++evaluated > 0);
    // With checks off, the condition is never evaluated, so any side effect inside it does not
    // happen.
    EXPECT_EQ(evaluated, platform::kChecksActive ? 1 : 0);
}

TEST_F(CheckDeathTest, SchedulingATimerOffTheMainThreadStops) {
    if (!platform::kChecksActive) GTEST_SKIP() << "checks are on in debug and sanitizer builds";
    EXPECT_DEATH(std::thread([] { platform::Timer::scheduledTimer(1.0, false, [] {}); }).join(),
                 "check failed: isMainThread\\(\\) at .*RunLoop.cpp");
}

TEST_F(CheckDeathTest, WatchingADescriptorOffTheMainThreadStops) {
    if (!platform::kChecksActive) GTEST_SKIP() << "checks are on in debug and sanitizer builds";
    EXPECT_DEATH(std::thread([] { platform::RunLoop::main().addSource(0, 1, [](short) {}); }).join(),
                 "check failed: isMainThread\\(\\) at .*RunLoop.cpp");
}

}  // namespace
