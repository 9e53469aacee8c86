/*
 * Tests the engine's queue of move requests and its cool-down timer on the main run loop. Each
 * test starts from a 5 × 5 board with one 2 at (0, 0). request sends a move and records when its
 * completion ran, read from the run loop clock, and whether the move changed the board. A request
 * made while idle runs at once and starts a 0.3 s cool-down, and requests during it wait in
 * commandQueue. When the timer fires, waiting requests that change nothing complete in that same
 * run until one moves the board, and that move starts the next cool-down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "tests/game/TesselTestSupport.h"

namespace velmora::test {
namespace {

// When each completion ran and what it was told.
struct Finished {
    std::string name;
    double at;
    bool changed;
    // The defaulted == lets EXPECT_EQ compare whole records.
    bool operator==(const Finished&) const = default;
};

void PrintTo(const Finished& f, std::ostream* os) {
    *os << f.name << "@" << f.at << (f.changed ? " changed" : " same");
}

class TesselQueueTest : public TesselEngineTest {
protected:
    void SetUp() override {
        TesselEngineTest::SetUp();
        model = makeModel(5);
        fill(*model, {{2, 0, 0, 0, 0}});
    }

    void request(TesselMoveDirection direction, const std::string& name) {
        model->performMoveInDirection(direction, [this, name](bool changed) {
            // The time is taken from the run loop clock when the completion runs, not when the
            // request was made.
            finished.push_back({name, platform::RunLoop::main().now(), changed});
        });
    }

    std::shared_ptr<TesselGameModel> model;
    std::vector<Finished> finished;
};

TEST_F(TesselQueueTest, ThreeRequestsWithinTheCoolDownAreSpacedByIt) {
    request(TesselMoveDirection::Right, "first");
    // The first request finishes before request returns, at time 0.
    EXPECT_EQ(finished, (std::vector<Finished>{{"first", 0.0, true}}));
    advance(0.1);
    request(TesselMoveDirection::Left, "second");
    advance(0.1);
    request(TesselMoveDirection::Right, "third");
    // At 0.299 s the second request still waits. It runs at 0.3, one cool-down after the first,
    // and the third runs 0.3 later at 0.6.
    advance(0.099);
    EXPECT_EQ(finished.size(), 1u);
    advance(0.001);
    EXPECT_EQ(finished.size(), 2u);
    advance(0.299);
    EXPECT_EQ(finished.size(), 2u);
    advance(0.001);
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[1].name, "second");
    EXPECT_DOUBLE_EQ(finished[1].at, 0.3);
    EXPECT_EQ(finished[2].name, "third");
    EXPECT_DOUBLE_EQ(finished[2].at, 0.6);
    // Right, left, right leaves the tile at the right end.
    EXPECT_EQ(board(*model)[0], (std::vector<unsigned long>{0, 0, 0, 0, 2}));
}

TEST_F(TesselQueueTest, RequestsThatChangeNothingAreConsumedInTheSameRun) {
    request(TesselMoveDirection::Right, "moves");
    advance(0.1);
    // Right again and Up change nothing, because the tile already sits at (0, 4) in the top row.
    request(TesselMoveDirection::Right, "blocked");
    request(TesselMoveDirection::Up, "blocked too");
    request(TesselMoveDirection::Left, "moves back");
    request(TesselMoveDirection::Right, "waits");
    delegate->reports.clear();
    // At 0.3 the two blocked requests complete with false and the left move runs in the same
    // firing. The last Right waits for the next cool-down.
    advance(0.2);
    ASSERT_EQ(finished.size(), 4u);
    EXPECT_EQ(finished[1], (Finished{"blocked", 0.3, false}));
    EXPECT_EQ(finished[2], (Finished{"blocked too", 0.3, false}));
    EXPECT_EQ(finished[3].name, "moves back");
    EXPECT_TRUE(finished[3].changed);
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"move 0,4 > 0,0 = 2"}));
    advance(0.3);
    ASSERT_EQ(finished.size(), 5u);
    EXPECT_EQ(finished[4].name, "waits");
    EXPECT_DOUBLE_EQ(finished[4].at, 0.6);
}

TEST_F(TesselQueueTest, AMoveThatChangesNothingStillStartsACoolDown) {
    // Left changes nothing, yet the cool-down still starts, so the next request waits until 0.3.
    request(TesselMoveDirection::Left, "blocked");
    EXPECT_EQ(finished, (std::vector<Finished>{{"blocked", 0.0, false}}));
    EXPECT_TRUE(delegate->reports.empty());
    request(TesselMoveDirection::Right, "waits");
    EXPECT_EQ(finished.size(), 1u);
    advance(0.3);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1], (Finished{"waits", 0.3, true}));
}

TEST_F(TesselQueueTest, TheTimerThatFiresOnAnEmptyQueueLeavesTheEngineIdle) {
    request(TesselMoveDirection::Right, "first");
    auto firstTimer = model->queueTimer();
    advance(1.0);
    // The fired timer stays in queueTimer but is no longer valid, and a new request runs at once
    // at 1.0.
    EXPECT_EQ(model->queueTimer(), firstTimer);
    EXPECT_FALSE(firstTimer->isValid());
    request(TesselMoveDirection::Left, "runs at once");
    EXPECT_EQ(finished.back(), (Finished{"runs at once", 1.0, true}));
}

TEST_F(TesselQueueTest, AtMost101RequestsWaitAndOddDirectionsMoveNothing) {
    request(TesselMoveDirection::Right, "first");
    // Values 4 and up are not among the four directions; these requests complete with false and
    // move nothing.
    for (int i = 0; i < 100; ++i) request(static_cast<TesselMoveDirection>(4 + i), "odd");
    request(TesselMoveDirection::Left, "101st");
    // The first request ran at once, so 101 are waiting and the queue takes no more.
    EXPECT_EQ(model->commandQueue().size(), 101u);
    request(TesselMoveDirection::Right, "dropped");
    // Neither the "dropped" request nor this one without a completion is queued.
    model->performMoveInDirection(TesselMoveDirection::Right, nullptr);
    EXPECT_EQ(model->commandQueue().size(), 101u);
    delegate->reports.clear();

    advance(1.0);
    // The first request, the 100 odd ones and the 101st; the dropped request never completes.
    ASSERT_EQ(finished.size(), 102u);
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(finished[i], (Finished{"odd", 0.3, false})) << i;
    EXPECT_EQ(finished[101], (Finished{"101st", 0.3, true}));
    // Only the 101st request moves the tile.
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"move 0,4 > 0,0 = 2"}));
    EXPECT_TRUE(model->commandQueue().empty());
}

TEST_F(TesselQueueTest, ResetDuringACoolDownDropsWaitingRequestsAndEndsTheCoolDown) {
    request(TesselMoveDirection::Right, "first");
    request(TesselMoveDirection::Left, "forgotten");
    request(TesselMoveDirection::Down, "forgotten too");
    auto timer = model->queueTimer();
    advance(0.1);
    // reset at 0.1 invalidates the timer, clears queueTimer and drops both waiting requests
    // without running their completions.
    model->reset();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(model->queueTimer(), nullptr);
    EXPECT_TRUE(model->commandQueue().empty());
    advance(1.0);
    EXPECT_EQ(finished.size(), 1u);

    model->insertTileWithValue(4, cell(2, 2));
    // With no cool-down left, this request runs at once at 1.1 and moves the 4 up to row 0.
    request(TesselMoveDirection::Up, "after reset");
    EXPECT_EQ(finished.back(), (Finished{"after reset", 1.1, true}));
    EXPECT_EQ(board(*model)[0][2], 4u);
}

TEST_F(TesselQueueTest, ARequestFromACompletionWaitsForTheCoolDown) {
    // The first move's completion only makes a new request, and that request waits, so the
    // cool-down has already begun when the completion runs.
    model->performMoveInDirection(TesselMoveDirection::Right,
                                  [this](bool) { request(TesselMoveDirection::Left, "from completion"); });
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(board(*model)[0][4], 2u);
    advance(0.3);
    EXPECT_EQ(finished, (std::vector<Finished>{{"from completion", 0.3, true}}));
}

TEST_F(TesselQueueTest, TheCoolDownWaitsWhileTheLoopTracks) {
    request(TesselMoveDirection::Right, "first");
    request(TesselMoveDirection::Left, "waits for default mode");
    // While the loop is in Tracking mode the timer does not fire; it fires on the first advance
    // after the mode is back to Default.
    platform::RunLoop::main().setMode(platform::RunLoopMode::Tracking);
    advance(1.0);
    EXPECT_EQ(finished.size(), 1u);
    platform::RunLoop::main().setMode(platform::RunLoopMode::Default);
    advance(0.0);
    EXPECT_EQ(finished.size(), 2u);
}

TEST_F(TesselQueueTest, DroppingTheEngineEndsItsCoolDown) {
    request(TesselMoveDirection::Right, "first");
    request(TesselMoveDirection::Left, "never");
    auto timer = model->queueTimer();
    // This resets the shared pointer, not the engine's own reset(). Releasing the test's pointer
    // invalidates the timer, and the waiting request never completes.
    model.reset();
    EXPECT_FALSE(timer->isValid());
    advance(1.0);
    EXPECT_EQ(finished.size(), 1u);
}

}  // namespace
}  // namespace velmora::test
