/*
 * Checks the tile game's board view on the five-cell board from the GameboardTest fixture: its
 * geometry, its background cells, and how tile views are inserted, slid, merged and removed while
 * animations run. Each test drives the view through insertTileAtIndexPath, moveTileAtIndexPath,
 * moveTileOne and reset. It then reads the tile map (boardTiles, tileAt) and the view tree
 * (subviews, tileViewsOn) separately, because the map changes at once while views leave only when
 * their animations end. Times passed to advance are seconds, and settleAll is called wherever a
 * step needs the earlier animations finished.
 */
#include <gtest/gtest.h>

#include "common/NSStringZentri.h"
#include "platform/ui/Transform.h"
#include "tests/game/TesselViewTestSupport.h"

namespace velmora::test {
namespace {

using platform::Rect;
using platform::Transform;

// Exact equality, so a transform that is only near the factor does not match; the checks below are
// made where an animation sits at its start or end value.
bool isScale(const Transform& transform, double factor) { return transform == Transform::scale(factor, factor); }

TEST_F(GameboardTest, GeometryAndBackgroundCellsColumnByColumn) {
    // 276 = 5 tiles of 48 plus 6 gaps of 6, so padding surrounds every cell, including both outer
    // edges.
    EXPECT_EQ(board->frame(), Rect(0, 0, 276, 276));
    EXPECT_EQ(board->dimension(), 5u);
    EXPECT_EQ(board->tileSideLength(), 48);
    EXPECT_EQ(board->padding(), 6);
    EXPECT_EQ(board->layer().cornerRadius(), 6);
    EXPECT_EQ(board->backgroundColor(), platform::Color::blackColor());
    ASSERT_EQ(board->subviews().size(), 25u);
    // Column by column: the second child is row 1 of section 0, the fifth child row 4 of section 0.
    EXPECT_EQ(board->subviews()[1]->frame(), Rect(6, 60, 48, 48));
    // A cell's origin is padding + index × (48 + 6), so row 4 gives 6 + 4 × 54 = 222.
    EXPECT_EQ(board->subviews()[4]->frame(), Rect(6, 222, 48, 48));
    // The background index is section × 5 + row, so index 20 is section 4, row 0, at x = 222.
    EXPECT_EQ(board->subviews()[20]->frame(), Rect(222, 6, 48, 48));  // row 0, section 4
    for (const auto& background : board->subviews()) {
        EXPECT_EQ(background->layer().cornerRadius(), 4);
        EXPECT_EQ(background->backgroundColor(), platform::Color::darkGrayColor());
    }
    // Background cells are plain subviews and never enter the tile map.
    EXPECT_TRUE(board->boardTiles().empty());

    // A second board built directly: 3 tiles of 30 with padding 3 give 3 × 30 + 4 × 3 = 102.
    auto sharp = TesselGameboardView::gameboardWithDimension(3, 30, 3, 1, std::nullopt, std::nullopt);
    EXPECT_EQ(sharp->frame(), Rect(0, 0, 102, 102));
    // With these arguments the inner radius comes out 0, and the background cells take that radius
    // too.
    EXPECT_EQ(sharp->innerRadius(), 0);
    EXPECT_EQ(sharp->subviews().front()->layer().cornerRadius(), 0);
}

TEST_F(GameboardTest, InsertGrowsThenSettlesOnItsCell) {
    // cell takes the row first and then the section, so cell(0, 4) is the top-right cell.
    board->insertTileAtIndexPath(cell(0, 4), 2);
    auto tile = tileAt(0, 4);
    ASSERT_TRUE(tile);
    // The tile is added after the 25 background cells, so it draws over them.
    EXPECT_EQ(board->subviews().back(), tile);  // above the cells
    EXPECT_EQ(tile->bounds().size, (platform::Size{48, 48}));
    // The center is the cell origin plus half a side: (222 + 24, 6 + 24).
    EXPECT_EQ(tile->center(), (platform::Point{246, 30}));
    EXPECT_EQ(tile->layer().cornerRadius(), 4);
    EXPECT_EQ(tile->tileValue(), 2);
    EXPECT_EQ(tile->numberLabel()->text(), getLevelNameBy(2));
    // Grows from 0.1 after a 0.05-second delay to 1.1 over 0.18 seconds, then settles over 0.08.
    EXPECT_TRUE(isScale(tile->presentationTransform(), 0.1));
    // At 0.04 s the 0.05 s delay has not ended, so the scale is still 0.1.
    advance(0.04);
    EXPECT_TRUE(isScale(tile->presentationTransform(), 0.1));
    advance(0.19);  // 0.23: grown
    EXPECT_TRUE(isScale(tile->presentationTransform(), 1.1));
    // The model transform is already identity while the presentation still shows 1.1, so the
    // settle animates back toward identity.
    EXPECT_TRUE(tile->transform().isIdentity());  // settling
    // 0.32 s is past 0.05 + 0.18 + 0.08 = 0.31, so every animation on the tile has ended.
    advance(0.09);
    EXPECT_TRUE(tile->presentationTransform().isIdentity());
    EXPECT_FALSE(tile->hasRunningAnimations());
}

TEST_F(GameboardTest, InsertsOntoTakenMissingOrOffBoardCellsChangeNothing) {
    board->insertTileAtIndexPath(cell(2, 2), 2);
    auto first = tileAt(2, 2);
    // An insert on a taken cell is ignored, and the first tile keeps its value 2.
    board->insertTileAtIndexPath(cell(2, 2), 4);
    // Row 5, section 5 and row -1 lie outside the 5 × 5 board, and a missing path is ignored as
    // well.
    board->insertTileAtIndexPath(cell(5, 0), 2);
    board->insertTileAtIndexPath(cell(0, 5), 2);
    board->insertTileAtIndexPath(cell(-1, 0), 2);
    board->insertTileAtIndexPath(std::nullopt, 2);
    EXPECT_EQ(board->boardTiles().size(), 1u);
    EXPECT_EQ(tileAt(2, 2), first);
    EXPECT_EQ(first->tileValue(), 2);
    // Only one tile view exists, so the ignored inserts left no stray views behind.
    EXPECT_EQ(tileViewsOn(*board).size(), 1u);
}

TEST_F(GameboardTest, PlainSlideMovesTheMapAtOnceAndTheTileOverItsSlide) {
    board->insertTileAtIndexPath(cell(3, 1), 8);
    settleAll();
    auto tile = tileAt(3, 1);
    // The map entry moves at once: the tile is found at its destination before any time passes.
    board->moveTileAtIndexPath(cell(3, 1), cell(0, 1), 8);
    EXPECT_EQ(tileAt(0, 1), tile);
    EXPECT_FALSE(tileAt(3, 1));
    // The frame is the model value at row 0, while the presentation still starts at row 3, y = 6 +
    // 3 × 54 = 168.
    EXPECT_EQ(tile->frame(), Rect(60, 6, 48, 48));  // the model value at once
    EXPECT_EQ(tile->presentationFrame(), Rect(60, 168, 48, 48));
    // Partway through the slide, the presentation lies strictly between the two rows.
    advance(0.04);
    EXPECT_GT(tile->presentationFrame().minY(), 6);
    EXPECT_LT(tile->presentationFrame().minY(), 168);
    // By 0.09 s the slide has ended exactly on the destination cell.
    advance(0.05);
    EXPECT_EQ(tile->presentationFrame(), Rect(60, 6, 48, 48));
    EXPECT_EQ(tile->tileValue(), 8);
    // A slide that keeps its value does not pop.
    EXPECT_TRUE(tile->transform().isIdentity());  // no pop
    EXPECT_FALSE(tile->hasRunningAnimations());
}

TEST_F(GameboardTest, SlideOntoAStandingTileMergesAtItsEndAndPops) {
    board->insertTileAtIndexPath(cell(0, 0), 2);
    board->insertTileAtIndexPath(cell(0, 3), 2);
    settleAll();
    auto standing = tileAt(0, 0);
    auto moving = tileAt(0, 3);
    // The moving tile takes the destination in the map and the standing tile leaves it, so the map
    // holds one tile at once.
    board->moveTileAtIndexPath(cell(0, 3), cell(0, 0), 4);
    EXPECT_EQ(tileAt(0, 0), moving);
    EXPECT_EQ(board->boardTiles().size(), 1u);
    // While it slides it shows its old value and the standing tile is still there.
    advance(0.05);
    EXPECT_EQ(moving->tileValue(), 2);
    EXPECT_EQ(standing->superview(), board.get());
    // At 0.09 s the slide ends: the new value and label are set, the standing tile leaves the
    // view, and the pop starts with the model transform at 1.1.
    advance(0.04);
    EXPECT_EQ(moving->tileValue(), 4);
    EXPECT_EQ(moving->numberLabel()->text(), getLevelNameBy(4));
    EXPECT_EQ(standing->superview(), nullptr);
    EXPECT_TRUE(isScale(moving->transform(), 1.1));  // swelling
    // 0.09 s later the swell has given way to the settle back to identity.
    advance(0.09);
    EXPECT_TRUE(moving->transform().isIdentity());  // settling
    advance(0.09);
    EXPECT_FALSE(moving->hasRunningAnimations());
    // Only the merged tile's view remains on the board.
    EXPECT_EQ(tileViewsOn(*board).size(), 1u);
}

TEST_F(GameboardTest, DoubleMergeSlidesBothAndKeepsTheFirst) {
    board->insertTileAtIndexPath(cell(1, 2), 4);
    board->insertTileAtIndexPath(cell(1, 4), 4);
    settleAll();
    auto one = tileAt(1, 2);
    auto two = tileAt(1, 4);
    // Both sources slide to (1, 0). The first tile keeps the destination in the map, and both
    // source cells are emptied.
    board->moveTileOne(cell(1, 2), cell(1, 4), cell(1, 0), 8);
    EXPECT_EQ(tileAt(1, 0), one);
    EXPECT_FALSE(tileAt(1, 2));
    EXPECT_FALSE(tileAt(1, 4));
    // The second tile also slides onto the destination cell at (6, 60) before it is removed.
    EXPECT_EQ(two->frame(), Rect(6, 60, 48, 48));
    // At the end of the slide the first tile takes the doubled value and pops, while the second
    // tile leaves the view.
    advance(0.09);
    EXPECT_EQ(one->tileValue(), 8);
    EXPECT_EQ(two->superview(), nullptr);
    EXPECT_TRUE(isScale(one->transform(), 1.1));
    settleAll();
    EXPECT_EQ(tileViewsOn(*board), std::vector<std::shared_ptr<TesselTileView>>{one});
}

TEST_F(GameboardTest, MovesFromEmptyOrMissingCellsOrOffTheBoardChangeNothing) {
    board->insertTileAtIndexPath(cell(0, 0), 2);
    board->insertTileAtIndexPath(cell(0, 1), 4);
    settleAll();
    // Each call below starts at an empty cell, targets a cell off the board, or passes a missing
    // path, so none of them may move a tile.
    board->moveTileAtIndexPath(cell(4, 4), cell(0, 4), 2);
    board->moveTileAtIndexPath(cell(0, 0), cell(0, 5), 2);
    board->moveTileAtIndexPath(std::nullopt, cell(0, 4), 2);
    board->moveTileAtIndexPath(cell(0, 0), std::nullopt, 2);
    // A double move needs a tile on both sources and a destination on the board.
    board->moveTileOne(cell(0, 0), cell(3, 3), cell(0, 4), 4);
    board->moveTileOne(std::nullopt, cell(0, 1), cell(0, 4), 4);
    board->moveTileOne(cell(0, 0), cell(0, 1), cell(5, 4), 4);
    EXPECT_EQ(board->boardTiles().size(), 2u);
    EXPECT_TRUE(tileAt(0, 0));
    EXPECT_TRUE(tileAt(0, 1));
    // No slide was started for the tile at (0, 0).
    EXPECT_FALSE(tileAt(0, 0)->hasRunningAnimations());
}

TEST_F(GameboardTest, InterruptedSlidesStillSetTheValueAndDropTheMergedTileWithoutAPop) {
    // Cut short by removing the animation.
    board->insertTileAtIndexPath(cell(2, 0), 16);
    board->insertTileAtIndexPath(cell(2, 3), 16);
    settleAll();
    auto standing = tileAt(2, 0);
    auto moving = tileAt(2, 3);
    board->moveTileAtIndexPath(cell(2, 3), cell(2, 0), 32);
    advance(0.02);
    // Removing the animations at 0.02 s ends the slide early, and advance(0) gives its completion
    // a chance to run.
    moving->removeAllAnimations();
    advance(0);
    // The interrupted completion still sets the new value and drops the standing tile, but it
    // skips the pop.
    EXPECT_EQ(moving->tileValue(), 32);
    EXPECT_EQ(standing->superview(), nullptr);
    EXPECT_TRUE(moving->transform().isIdentity());
    EXPECT_FALSE(moving->hasRunningAnimations());

    // Cut short by the next slide of the same tile.
    board->insertTileAtIndexPath(cell(4, 4), 2);
    settleAll();
    auto runner = tileAt(4, 4);
    board->moveTileAtIndexPath(cell(4, 4), cell(4, 1), 2);
    advance(0.03);
    // A second slide starts on the same tile at 0.03 s, while the first slide is still running.
    board->moveTileAtIndexPath(cell(4, 1), cell(0, 1), 2);
    EXPECT_EQ(tileAt(0, 1), runner);
    settleAll();
    // After settling, the model and the presentation both sit on (0, 1), so the end of the first
    // slide did not pull the tile back to (4, 1).
    EXPECT_EQ(runner->frame(), Rect(60, 6, 48, 48));
    EXPECT_EQ(runner->presentationFrame(), Rect(60, 6, 48, 48));
    // Two views remain: the merged tile from the first part and the runner.
    EXPECT_EQ(tileViewsOn(*board).size(), 2u);
}

TEST_F(GameboardTest, ATileThatSlidesWhileGrowingEndsExactlyOnItsCell) {
    board->insertTileAtIndexPath(cell(0, 4), 2);
    advance(0.1);  // mid-grow: the tile is scaled
    // This slide starts while the grow is still scaling the tile. Once everything settles, the
    // transform is identity and the frame is exactly cell (0, 0).
    board->moveTileAtIndexPath(cell(0, 4), cell(0, 0), 2);
    settleAll();
    auto tile = tileAt(0, 0);
    EXPECT_TRUE(tile->transform().isIdentity());
    EXPECT_EQ(tile->frame(), Rect(6, 6, 48, 48));
}

TEST_F(GameboardTest, ResetDuringSlidesLeavesOnlyTheBackgroundCells) {
    board->insertTileAtIndexPath(cell(0, 0), 2);
    board->insertTileAtIndexPath(cell(0, 2), 2);
    board->insertTileAtIndexPath(cell(3, 3), 8);
    board->insertTileAtIndexPath(cell(3, 4), 8);
    settleAll();
    auto standing = tileAt(0, 0);
    // A single merge and a double merge are both running when reset clears the map.
    board->moveTileAtIndexPath(cell(0, 2), cell(0, 0), 4);
    board->moveTileOne(cell(3, 3), cell(3, 4), cell(3, 0), 16);
    board->reset();
    EXPECT_TRUE(board->boardTiles().empty());
    // The merged-away tiles are no longer in the map; the ends of their slides remove them.
    EXPECT_EQ(standing->superview(), board.get());
    settleAll();
    // Once the slides end, every tile view is gone and only the 25 background cells are left.
    EXPECT_TRUE(tileViewsOn(*board).empty());
    EXPECT_EQ(board->subviews().size(), 25u);
}

}  // namespace
}  // namespace velmora::test
