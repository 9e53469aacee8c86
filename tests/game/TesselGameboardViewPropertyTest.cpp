/*
 * A random-walk check of the board view against the engine: BoardForwarder relays each move and
 * insert the engine reports to the board view, and the test makes 4000 random moves. Between moves
 * it advances the manual clock by random spans, cuts some tile animations short and now and then
 * starts a new game. After every step the view's tile map must have one entry on each engine tile
 * and none elsewhere; every 250 steps and at the end, once all has settled, each tile view must
 * sit on its cell at 48 by 48 showing the engine's value.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/ui/Transform.h"
#include "tests/game/TesselViewTestSupport.h"

namespace velmora::test {
namespace {

// Hands the engine's reports to the board view, as the game screen does.
class BoardForwarder : public TesselGameModelProtocol {
public:
    explicit BoardForwarder(std::shared_ptr<TesselGameboardView> board) : board_(std::move(board)) {}
    // Score reports are dropped; only the board view is under test.
    void scoreChanged(long) override {}
    void moveTileFromIndexPath(const platform::IndexPath& from, const platform::IndexPath& to,
                               unsigned long value) override {
        board_->moveTileAtIndexPath(from, to, value);
    }
    void moveTileOne(const platform::IndexPath& a, const platform::IndexPath& b, const platform::IndexPath& to,
                     unsigned long value) override {
        // Relays a report with two source cells and one destination cell, unchanged.
        board_->moveTileOne(a, b, to, value);
    }
    void insertTileAtIndexPath(const platform::IndexPath& path, unsigned long value) override {
        board_->insertTileAtIndexPath(path, value);
    }

private:
    std::shared_ptr<TesselGameboardView> board_;
};

class GameboardPropertyTest : public GameboardTest {
protected:
    // Right after each call: one map entry under every engine tile and none elsewhere.
    void expectMapMatchesEngine(TesselGameModel& model) {
        std::set<platform::IndexPath> engineCells;
        // 5 by 5 matches the dimension the test gives the engine.
        for (long r = 0; r < 5; ++r) {
            for (long s = 0; s < 5; ++s) {
                if (!model.tileForIndexPath(cell(r, s))->empty()) engineCells.insert(cell(r, s));
            }
        }
        std::set<platform::IndexPath> mapCells;
        for (const auto& [path, tile] : board->boardTiles()) mapCells.insert(path);
        ASSERT_EQ(mapCells, engineCells);
    }

    // Once every animation has ended: the board's tile views are the map's, each on its cell,
    // at its normal size, showing the engine's value.
    void expectViewsMatchEngine(TesselGameModel& model) {
        expectMapMatchesEngine(model);
        // Equal counts mean no stray view is left over from an ended or cut animation.
        auto views = tileViewsOn(*board);
        ASSERT_EQ(views.size(), board->boardTiles().size());
        for (const auto& [path, tile] : board->boardTiles()) {
            ASSERT_EQ(tile->superview(), board.get());
            const auto origin = board->cellOrigin(path);
            ASSERT_EQ(tile->frame(), platform::Rect(origin.x, origin.y, 48, 48)) << pathText(path);
            // A presentation frame equal to the frame and an identity transform show no animation
            // still moving or scaling the tile.
            ASSERT_EQ(tile->presentationFrame(), tile->frame());
            ASSERT_TRUE(tile->presentationTransform().isIdentity());
            ASSERT_EQ(static_cast<unsigned long>(tile->tileValue()), model.tileForIndexPath(path)->value());
        }
    }
};

TEST_F(GameboardPropertyTest, RandomMovesWithAnimationsCutShortKeepTheViewsOnTheEnginesBoard) {
    // A fixed seed makes failures repeat; the engine and the test draw from the same generator, so
    // the order of draws decides the run.
    std::mt19937 random(20261214);
    auto forwarder = std::make_shared<BoardForwarder>(board);
    auto model = TesselGameModel::gameModelWithDimension(5, 1u << 20, forwarder);
    model->setRandomSource([&random](unsigned long bound) {
        return static_cast<unsigned long>(std::uniform_int_distribution<unsigned long>(0, bound - 1)(random));
    });
    auto newGame = [&] {
        // The board is reset before the engine so the old game's views are gone before the new
        // tiles are reported.
        board->reset();
        model->reset();
        model->insertAtRandomLocationTileWithValue(2);
        model->insertAtRandomLocationTileWithValue(2);
    };
    newGame();
    int changes = 0;
    for (int step = 0; step < 4000; ++step) {
        const int direction = std::uniform_int_distribution<int>(0, 3)(random);
        const bool changed = direction == 0   ? model->performUpMove()
                             : direction == 1 ? model->performDownMove()
                             : direction == 2 ? model->performLeftMove()
                                              : model->performRightMove();
        if (changed) {
            ++changes;
            // A 4 when the draw from 0 to 9 is 1, one time in ten, else a 2.
            model->insertAtRandomLocationTileWithValue(std::uniform_int_distribution<int>(0, 9)(random) == 1 ? 4 : 2);
        }
        // Checked before any time passes, so the map must follow the engine at once, not when
        // animations end.
        ASSERT_NO_FATAL_FAILURE(expectMapMatchesEngine(*model)) << "step " << step;
        // Time moves on by anything from nothing to past every animation; now and then some
        // tiles' animations are cut short, or the game starts again.
        advance(std::uniform_real_distribution<double>(0, 0.35)(random));
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
            for (const auto& tile : tileViewsOn(*board)) {
                // On one step in four, each tile view has a one-in-three chance of losing its
                // animations.
                if (std::uniform_int_distribution<int>(0, 2)(random) == 0) tile->removeAllAnimations();
            }
        }
        // Besides a loss, a one-in-401 draw restarts the game, so resets also come mid-animation.
        if (model->userHasLost() || std::uniform_int_distribution<int>(0, 400)(random) == 0) newGame();
        if (step % 250 == 0) {
            settleAll();
            ASSERT_NO_FATAL_FAILURE(expectViewsMatchEngine(*model)) << "step " << step;
        }
    }
    settleAll();
    expectViewsMatchEngine(*model);
    // More than 2000 of the 4000 moves must change the board, so the walk really exercises moves.
    EXPECT_GT(changes, 2000);
}

}  // namespace
}  // namespace velmora::test
