/*
 * Tests the engine's slide-and-merge rule, first on single lines of five cells and then on whole
 * boards in each direction. kLineCases is the shared table: each row gives a line before the move,
 * the orders mergeGroup must return, the score it adds and the line after. The first test calls
 * mergeGroup on one line directly. The second lays the same line on all five lines of a board,
 * maps each position to a board cell with mapped, and compares the delegate's reports and the
 * final board. The remaining tests cover a four-row down move, emptied cells, score across moves
 * and reset, a missing delegate, and a reset made from inside a score report.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/game/TesselTestSupport.h"

namespace velmora::test {
namespace {

// One expected move order. A single order moves source1 to destination, and a double order merges
// source1 and source2 into destination. In both cases value is the tile's value after the move.
struct Order {
    bool isDouble;
    long source1;
    long source2;
    long destination;
    long value;
};

// source2 is 0 for single orders, and the engine's single orders are expected to report 0 there
// too.
Order single(long source, long destination, long value) { return {false, source, 0, destination, value}; }
Order twice(long source1, long source2, long destination, long value) {
    return {true, source1, source2, destination, value};
}

// One line of five cells, position 0 at the edge the tiles move toward; 0 is an empty cell.
struct LineCase {
    std::vector<unsigned long> before;
    std::optional<std::vector<Order>> orders;  // none: no tile has to move
    long scoreAdded;
    std::vector<unsigned long> after;
};

// In {4, 4, 4} the pair at positions 0 and 1 merges first, so the third 4 only slides to position
// 1 with its value unchanged and adds no score. An engaged empty vector (a full line with no
// pairs) and nullopt both mean no change; the table records which of the two mergeGroup returns.
const std::vector<LineCase> kLineCases = {
    {{2, 2, 2, 2, 0}, std::vector{single(1, 0, 4), twice(2, 3, 1, 4)}, 8, {4, 4, 0, 0, 0}},
    {{2, 2, 4, 4, 0}, std::vector{single(1, 0, 4), twice(2, 3, 1, 8)}, 12, {4, 8, 0, 0, 0}},
    {{4, 4, 4, 0, 0}, std::vector{single(1, 0, 8), single(2, 1, 4)}, 8, {8, 4, 0, 0, 0}},
    {{2, 2, 2, 0, 0}, std::vector{single(1, 0, 4), single(2, 1, 2)}, 4, {4, 2, 0, 0, 0}},
    {{4, 2, 2, 2, 0}, std::vector{single(2, 1, 4), single(3, 2, 2)}, 4, {4, 4, 2, 0, 0}},
    {{2, 4, 4, 0, 0}, std::vector{single(2, 1, 8)}, 8, {2, 8, 0, 0, 0}},
    {{2, 0, 2, 0, 0}, std::vector{single(2, 0, 4)}, 4, {4, 0, 0, 0, 0}},
    {{0, 2, 2, 0, 0}, std::vector{twice(1, 2, 0, 4)}, 4, {4, 0, 0, 0, 0}},
    {{0, 4, 4, 2, 2}, std::vector{twice(1, 2, 0, 8), twice(3, 4, 1, 4)}, 12, {8, 4, 0, 0, 0}},
    {{2, 2, 0, 2, 2}, std::vector{single(1, 0, 4), twice(3, 4, 1, 4)}, 8, {4, 4, 0, 0, 0}},
    {{0, 0, 0, 0, 2}, std::vector{single(4, 0, 2)}, 0, {2, 0, 0, 0, 0}},
    {{2, 4, 8, 16, 32}, std::vector<Order>{}, 0, {2, 4, 8, 16, 32}},
    {{2, 0, 0, 0, 0}, std::nullopt, 0, {2, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0}, std::nullopt, 0, {0, 0, 0, 0, 0}},
};

// Prints a line for traces, with empty cells as dots: {2, 0, 2} gives "2 . 2 ".
std::string lineText(const std::vector<unsigned long>& line) {
    std::string text;
    for (auto v : line) text += (v ? std::to_string(v) : std::string(".")) + " ";
    return text;
}

// Board cell of line position p in line k, written out from the move table.
platform::IndexPath mapped(TesselMoveDirection direction, long n, long k, long p) {
    // Position 0 is the edge the tiles move toward: the top row for Up, the bottom row for Down,
    // section 0 for Left and section n − 1 for Right.
    switch (direction) {
    case TesselMoveDirection::Up: return cell(p, k);
    case TesselMoveDirection::Down: return cell(n - 1 - p, k);
    case TesselMoveDirection::Left: return cell(k, p);
    case TesselMoveDirection::Right: return cell(k, n - 1 - p);
    }
    // Reached only for values outside the four directions.
    return {};
}

const TesselMoveDirection kDirections[] = {TesselMoveDirection::Up, TesselMoveDirection::Down,
                                           TesselMoveDirection::Left, TesselMoveDirection::Right};

using TesselMergeGroupTest = TesselEngineTest;

TEST_F(TesselMergeGroupTest, EachLineGivesItsMoveOrdersAndScoreWithoutTouchingItsCells) {
    for (const auto& example : kLineCases) {
        SCOPED_TRACE(lineText(example.before));
        // A fresh model for each example keeps the score equal to what this one line adds.
        auto model = makeModel(5);
        TesselGameModel::Board group;
        for (auto v : example.before) {
            auto tile = TesselTileModel::emptyTile();
            if (v) {
                tile->setEmpty(false);
                tile->setValue(v);
            }
            group.push_back(tile);
        }
        auto orders = model->mergeGroup(group);
        ASSERT_EQ(orders.has_value(), example.orders.has_value());
        // Only merges score: in {2, 2, 4, 4, 0}, 2 + 2 and 4 + 4 add 12.
        EXPECT_EQ(model->score(), example.scoreAdded);
        if (!orders) continue;
        ASSERT_EQ(orders->size(), example.orders->size());
        for (std::size_t i = 0; i < orders->size(); ++i) {
            const auto& got = (*orders)[i];
            const auto& want = (*example.orders)[i];
            EXPECT_EQ(got.doubleMove(), want.isDouble) << i;
            EXPECT_EQ(got.source1(), want.source1) << i;
            EXPECT_EQ(got.source2(), want.source2) << i;
            EXPECT_EQ(got.destination(), want.destination) << i;
            EXPECT_EQ(got.value(), want.value) << i;
        }
        // The line's cells are not touched by the merge itself.
        for (std::size_t i = 0; i < group.size(); ++i) EXPECT_EQ(group[i]->empty(), example.before[i] == 0);
    }
}

// Expected reports of one line: a score report per merge with the running total, then the moves.
void expectLineReports(const LineCase& example, TesselMoveDirection direction, long k, long& total,
                       std::vector<std::string>& expected) {
    // A line with no orders reports nothing.
    if (!example.orders) return;
    for (const auto& order : *example.orders) {
        if (order.isDouble || order.value != long(example.before[order.source1])) {
            total += order.value;
            expected.push_back(platform::format("score %ld", total));
        }
    }
    // All score reports of a line come before its move reports, and the lines follow in k order.
    for (const auto& order : *example.orders) {
        auto from = pathText(mapped(direction, 5, k, order.source1));
        auto to = pathText(mapped(direction, 5, k, order.destination));
        if (order.isDouble) {
            auto second = pathText(mapped(direction, 5, k, order.source2));
            expected.push_back(platform::format("double %@ + %@ > %@ = %ld", from, second, to, order.value));
        } else {
            expected.push_back(platform::format("move %@ > %@ = %ld", from, to, order.value));
        }
    }
}

TEST_F(TesselEngineTest, EachLineMovesAlikeInEveryDirectionOnEveryLineOfTheBoard) {
    for (const auto& example : kLineCases) {
        for (auto direction : kDirections) {
            SCOPED_TRACE(lineText(example.before) + " direction " + std::to_string(int(direction)));
            auto model = makeModel(5);
            // Each of the five lines of the board gets the same example, laid out along the
            // direction.
            for (long k = 0; k < 5; ++k) {
                for (long p = 0; p < 5; ++p) {
                    if (example.before[p]) model->insertTileWithValue(example.before[p], mapped(direction, 5, k, p));
                }
            }
            // Reports from the setup inserts are dropped, so only the move's reports are compared.
            delegate->reports.clear();

            std::vector<std::string> expected;
            long total = 0;
            for (long k = 0; k < 5; ++k) expectLineReports(example, direction, k, total, expected);
            std::optional<bool> changed;
            // The test expects this first, idle request to have run its completion by the time the
            // call returns.
            model->performMoveInDirection(direction, [&](bool c) { changed = c; });

            EXPECT_EQ(delegate->reports, expected);
            ASSERT_TRUE(changed.has_value());
            // nullopt and an empty order list both mean the move changed nothing.
            EXPECT_EQ(*changed, example.orders && !example.orders->empty());
            // Five identical lines give five times the line's score.
            EXPECT_EQ(model->score(), 5 * example.scoreAdded);
            for (long k = 0; k < 5; ++k) {
                for (long p = 0; p < 5; ++p) {
                    auto tile = model->tileForIndexPath(mapped(direction, 5, k, p));
                    EXPECT_EQ(tile->empty(), example.after[p] == 0) << "line " << k << " position " << p;
                    if (example.after[p]) {
                        EXPECT_EQ(tile->value(), example.after[p]) << "line " << k << " position " << p;
                    }
                }
            }
        }
    }
}

TEST_F(TesselEngineTest, DownMoveOnFourRowsMapsPathsBackFromTheBottom) {
    auto model = makeModel(4);
    // Column 1 holds a 2 at rows 0 and 3. Moving down, row 3 is position 0, so the top tile
    // travels to row 3 and merges there.
    fill(*model, {{0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 2, 0, 0}});
    EXPECT_TRUE(model->performDownMove());
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"score 4", "move 0,1 > 3,1 = 4"}));
    EXPECT_EQ(board(*model),
              (std::vector<std::vector<unsigned long>>{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 4, 0, 0}}));
}

TEST_F(TesselEngineTest, EmptiedCellsKeepTheirLastValue) {
    auto model = makeModel(3);
    fill(*model, {{0, 0, 8}, {0, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(model->performLeftMove());
    // (0, 2) is emptied but its tile still holds the value 8.
    auto emptied = model->tileForIndexPath(cell(0, 2));
    EXPECT_TRUE(emptied->empty());
    EXPECT_EQ(emptied->value(), 8u);
}

TEST_F(TesselEngineTest, ScoreAccumulatesAcrossMovesAndResetReportsZero) {
    auto model = makeModel(3);
    fill(*model, {{2, 2, 0}, {4, 4, 0}, {0, 0, 0}});
    // 2 + 2 and 4 + 4 give 12, leaving a 4 at (0, 0) and an 8 at (1, 0).
    model->performLeftMove();
    EXPECT_EQ(model->score(), 12);
    // fill adds a 4 next to the 4 already at (0, 0), so the next left move merges them: 12 + 8 =
    // 20.
    fill(*model, {{0, 4, 0}, {0, 0, 0}, {0, 0, 0}});
    model->performLeftMove();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"score 20", "move 0,1 > 0,0 = 8"}));
    delegate->reports.clear();
    // reset empties the board and reports a score of 0 once.
    model->reset();
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"score 0"}));
    EXPECT_EQ(model->score(), 0);
    EXPECT_EQ(board(*model), (std::vector<std::vector<unsigned long>>(3, std::vector<unsigned long>(3, 0))));
}

TEST_F(TesselEngineTest, WithoutDelegateTheBoardAndScoreStillChange) {
    // An empty delegate pointer; moves still update the board and the score.
    auto model = TesselGameModel::gameModelWithDimension(2, 2048, {});
    model->insertTileWithValue(2, cell(0, 0));
    model->insertTileWithValue(2, cell(0, 1));
    EXPECT_TRUE(model->performRightMove());
    EXPECT_EQ(model->score(), 4);
    EXPECT_EQ(board(*model), (std::vector<std::vector<unsigned long>>{{0, 4}, {0, 0}}));
}

// Resets the engine from inside its first score report of a move.
class ResettingDelegate : public RecordingDelegate {
public:
    // Resets only on a positive score, so the 0 that reset itself reports does not trigger another
    // reset.
    void scoreChanged(long newScore) override {
        RecordingDelegate::scoreChanged(newScore);
        auto engine = model.lock();
        if (newScore > 0 && engine) engine->reset();
    }
    // Held weakly, so the delegate does not keep the engine alive.
    std::weak_ptr<TesselGameModel> model;
};

TEST_F(TesselEngineTest, AResetFromAReportEndsTheMove) {
    auto resetting = std::make_shared<ResettingDelegate>();
    auto model = TesselGameModel::gameModelWithDimension(3, 2048, resetting);
    resetting->model = model;
    model->insertTileWithValue(2, cell(0, 0));
    model->insertTileWithValue(2, cell(0, 1));
    // Two merges are possible here: the 2s in row 0, and the 4s in row 1 across the gap at section
    // 1.
    model->insertTileWithValue(4, cell(1, 0));
    model->insertTileWithValue(4, cell(1, 2));
    resetting->reports.clear();
    // The move still returns true, but the reset made during the first score report ends it. The
    // second merge never scores and the board ends up empty.
    EXPECT_TRUE(model->performLeftMove());
    EXPECT_EQ(resetting->reports, (std::vector<std::string>{"score 4", "score 0"}));
    EXPECT_EQ(model->score(), 0);
    EXPECT_EQ(board(*model), (std::vector<std::vector<unsigned long>>(3, std::vector<unsigned long>(3, 0))));
}

}  // namespace
}  // namespace velmora::test
