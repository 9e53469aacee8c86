/*
 * Unit tests of the Tessel game engine and its records, run through the TesselEngineTest fixture,
 * whose delegate keeps each report as text such as "score 0" or "insert 1,3 = 2". A model comes
 * from makeModel or the factory. It is set up with fill from rows, where 0 is an empty cell, and
 * each cell is addressed as cell(row, column). The tests fix how inserts and setTile treat
 * occupied or off-board cells, the row-major layout of gameState, the order in which a spawn draws
 * from the injected random source, when a game counts as lost or won, and the description text of
 * tiles, merge tiles and move orders.
 */
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/TesselMergeTile.h"
#include "game/TesselMoveOrder.h"
#include "tests/game/TesselTestSupport.h"

namespace velmora::test {
namespace {

using Rows = std::vector<std::vector<unsigned long>>;

TEST_F(TesselEngineTest, CreationReportsZeroAndLeavesTheBoardEmpty) {
    // Creating the model reports a score of zero before anything else happens, and every cell
    // starts empty with value 0.
    auto model = TesselGameModel::gameModelWithDimension(5, 4096, delegate);
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"score 0"}));
    EXPECT_EQ(model->dimension(), 5u);
    EXPECT_EQ(model->winValue(), 4096u);
    ASSERT_EQ(model->gameState().size(), 25u);
    for (const auto& tile : model->gameState()) {
        EXPECT_TRUE(tile->empty());
        EXPECT_EQ(tile->value(), 0u);
    }
    delegate->reports.clear();
    model->insertAtRandomLocationTileWithValue(2);
    ASSERT_EQ(delegate->reports.size(), 1u);
    // The spawn's cell is random, so only the start and the end of the report are checked.
    EXPECT_EQ(delegate->reports[0].rfind("insert ", 0), 0u);
    EXPECT_EQ(delegate->reports[0].substr(delegate->reports[0].size() - 3), "= 2");
}

TEST_F(TesselEngineTest, ResetGivesFreshCells) {
    auto model = makeModel(2);
    fill(*model, {{2, 4}, {8, 16}});
    auto before = model->tileForIndexPath(cell(0, 0));
    model->reset();
    auto after = model->tileForIndexPath(cell(0, 0));
    // Reset puts new tile objects into the cells rather than emptying the old ones, so a pointer
    // held from before no longer belongs to the board.
    EXPECT_NE(before, after);
    EXPECT_TRUE(after->empty());
    EXPECT_EQ(after->value(), 0u);
}

TEST_F(TesselEngineTest, InsertsNeverOverwriteAndStayOnTheBoard) {
    auto model = makeModel(5);
    model->insertTileWithValue(2, cell(1, 3));
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"insert 1,3 = 2"}));
    delegate->reports.clear();
    // An occupied cell is ignored without a report, and so are coordinates of -1 or equal to the
    // dimension; only the first tile stays.
    model->insertTileWithValue(4, cell(1, 3));
    model->insertTileWithValue(4, cell(0, 5));
    model->insertTileWithValue(4, cell(5, 0));
    model->insertTileWithValue(4, cell(-1, 2));
    model->insertTileWithValue(4, cell(2, -1));
    EXPECT_TRUE(delegate->reports.empty());
    EXPECT_EQ(model->tileForIndexPath(cell(1, 3))->value(), 2u);
    int occupied = 0;
    for (const auto& tile : model->gameState()) occupied += tile->empty() ? 0 : 1;
    EXPECT_EQ(occupied, 1);
}

TEST_F(TesselEngineTest, CellsAreAddressedRowMajor) {
    auto model = makeModel(3);
    model->insertTileWithValue(8, cell(2, 1));
    // Cell (2, 1) on a 3×3 board sits at 2×3+1 = 7 in gameState. A row or column of 3 is off the
    // board and gives nullptr.
    EXPECT_EQ(model->gameState()[2 * 3 + 1]->value(), 8u);
    EXPECT_EQ(model->tileForIndexPath(cell(3, 0)), nullptr);
    EXPECT_EQ(model->tileForIndexPath(cell(0, 3)), nullptr);

    auto replacement = TesselTileModel::emptyTile();
    model->setTile(replacement, cell(0, 2));
    EXPECT_EQ(model->gameState()[2], replacement);
    // Neither a null tile nor a cell off the board replaces anything, and the board keeps its nine
    // cells.
    model->setTile(nullptr, cell(0, 2));
    model->setTile(TesselTileModel::emptyTile(), cell(0, 3));
    EXPECT_EQ(model->gameState()[2], replacement);
    EXPECT_EQ(model->gameState().size(), 9u);
}

// A spawn draws a row until it has an empty cell, then a column until that cell is empty.
TEST_F(TesselEngineTest, SpawnDrawsARowThenAColumn) {
    // Draws 0 and 0 pick the full row 0 twice, and 1 picks row 1, which has an empty cell. Then
    // columns 0 and 1 are taken and column 2 is free. So the six draws, each bounded by the
    // dimension 3, end in "insert 1,2 = 4".
    auto model = makeModel(3);
    fill(*model, {{2, 2, 2}, {2, 2, 0}, {0, 0, 0}});
    std::deque<unsigned long> draws = {0, 0, 1, 0, 1, 2};
    std::vector<unsigned long> bounds;
    model->setRandomSource([&](unsigned long bound) {
        bounds.push_back(bound);
        // A seventh draw throws, which fails the test.
        if (draws.empty()) throw std::runtime_error("more draws than expected");
        auto v = draws.front();
        draws.pop_front();
        return v;
    });
    model->insertAtRandomLocationTileWithValue(4);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(bounds, (std::vector<unsigned long>(6, 3)));
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"insert 1,2 = 4"}));
}

TEST_F(TesselEngineTest, SpawnFillsTheOnlyEmptyCellAndLeavesAFullBoardAlone) {
    auto model = makeModel(4);
    fill(*model, {{2, 4, 8, 16}, {4, 8, 16, 2}, {8, 0, 2, 4}, {16, 2, 4, 8}});
    model->insertAtRandomLocationTileWithValue(32);
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"insert 2,1 = 32"}));
    delegate->reports.clear();

    // On a full board the spawn must neither draw nor report, and the 32 placed before stays where
    // it is.
    bool drew = false;
    model->setRandomSource([&](unsigned long) {
        drew = true;
        return 0ul;
    });
    model->insertAtRandomLocationTileWithValue(2);
    EXPECT_TRUE(delegate->reports.empty());
    EXPECT_FALSE(drew);
    EXPECT_EQ(board(*model)[2][1], 32u);
}

TEST_F(TesselEngineTest, SpawnsCoverEveryEmptyCell) {
    auto model = makeModel(3);
    fill(*model, {{2, 0, 2}, {0, 2, 0}, {2, 2, 2}});
    std::set<std::string> seen;
    // Each round empties the same three cells again, so every spawn chooses among them; up to 400
    // rounds are allowed for all three to come up.
    for (int i = 0; i < 400 && seen.size() < 3; ++i) {
        for (auto [r, s] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 2}}) {
            model->tileForIndexPath(cell(r, s))->setEmpty(true);
        }
        delegate->reports.clear();
        model->insertAtRandomLocationTileWithValue(2);
        ASSERT_EQ(delegate->reports.size(), 1u);
        seen.insert(delegate->reports[0]);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"insert 0,1 = 2", "insert 1,0 = 2", "insert 1,2 = 2"}));
}

TEST_F(TesselEngineTest, LostOnlyWhenFullWithoutEqualNeighbours) {
    // Values alternate so that no two neighbours in any row or column match, and each case changes
    // a single cell.
    const Rows stuck = {{2, 4, 8, 16}, {4, 8, 16, 2}, {8, 16, 2, 4}, {16, 2, 4, 8}};
    struct Case {
        const char* name;
        std::pair<long, long> changed;
        unsigned long value;
        bool lost;
    };
    // Setting (3,0) to 2 makes row 3 start with 2, 2. Setting (0,3) to 2 puts a 2 above the 2 of
    // row 1 in the last column. (0,0) already holds 2, so the first case changes nothing.
    const Case cases[] = {
        {"no equal neighbours", {0, 0}, 2, true},
        {"equal pair in the last row", {3, 0}, 2, false},
        {"equal pair in the last column", {0, 3}, 2, false},
        {"one empty cell", {1, 1}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel(4);
        fill(*model, stuck);
        auto tile = model->tileForIndexPath(cell(c.changed.first, c.changed.second));
        if (c.value)
            tile->setValue(c.value);
        else
            tile->setEmpty(true);
        EXPECT_EQ(model->userHasLost(), c.lost);
    }
    // A fresh empty board can still be played, while a board of dimension 0 counts as lost.
    EXPECT_FALSE(makeModel(4)->userHasLost());
    EXPECT_TRUE(makeModel(0)->userHasLost());
}

TEST_F(TesselEngineTest, WonStaysWonAfterTheWinningTileMoves) {
    auto model = makeModel(4, 8);
    fill(*model, {{4, 4, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 2}});
    EXPECT_FALSE(model->userHasWon().has_value());
    // With win value 8, merging 4 and 4 into (0,0) wins. The winning cell is still reported after
    // that tile slides away, and only reset clears it.
    model->performLeftMove();
    EXPECT_EQ(model->userHasWon(), cell(0, 0));
    model->performRightMove();
    EXPECT_TRUE(model->tileForIndexPath(cell(0, 0))->empty());
    EXPECT_EQ(model->userHasWon(), cell(0, 0));
    model->reset();
    EXPECT_FALSE(model->userHasWon().has_value());
}

TEST(TesselRecordTest, Descriptions) {
    auto tile = TesselTileModel::emptyTile();
    EXPECT_EQ(tile->description(), "Tile (empty)");
    tile->setEmpty(false);
    tile->setValue(4096);
    EXPECT_EQ(tile->description(), "Tile (value: 4096)");

    auto merge = TesselMergeTile::mergeTile();
    EXPECT_EQ(merge.description(), "MergeTile (mode: Empty, source1: 0, source2: 0, value: 0)");
    merge.setMode(TesselMergeTileMode::DoubleCombine);
    merge.setOriginalIndexA(2);
    merge.setOriginalIndexB(3);
    merge.setValue(16);
    EXPECT_EQ(merge.description(), "MergeTile (mode: DoubleCombine, source1: 2, source2: 3, value: 16)");

    // A single move order names one source and a double one names two; both give the destination
    // and the value.
    EXPECT_EQ(TesselMoveOrder::singleMoveOrderWithSource(4, 1, 2).description(),
              "MoveOrder (single, source: 4, destination: 1, value: 2)");
    auto twice = TesselMoveOrder::doubleMoveOrderWithFirstSource(3, 4, 1, 8);
    EXPECT_TRUE(twice.doubleMove());
    EXPECT_EQ(twice.description(), "MoveOrder (double, source1: 3, source2: 4, destination: 1, value: 8)");
}

}  // namespace
}  // namespace velmora::test
