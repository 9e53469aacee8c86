/*
 * Checks how the table view turns answers from a data source and delegate into on-screen rows,
 * headers, selection and reused cells. A recording `Source` stands in for both roles, and the
 * fixture places it behind a 320 by 220 table. Most tests call `reloadData` before reading frames,
 * visible paths or cells. Expected rectangles are worked out from 44-point rows stacked downward,
 * with header heights inserted before each section's rows.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;

namespace {

// Sections of given row counts; row heights and headers by table; records what it is asked.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    // Brace initialisation builds one section of 20 rows, not 20 sections; tests assign a new
    // vector to get other layouts.
    std::vector<long> rows{20};
    // Rows missing from this map answer `nullopt`; the tests then expect them to come out 44
    // points tall.
    std::map<IndexPath, double> heights;
    double headerHeight = 0;
    int cellsMade = 0;
    // Every index path the table asked a cell for, in order; a reload test counts these.
    std::vector<IndexPath> asked;
    std::vector<IndexPath> displayed;
    std::vector<IndexPath> selected;
    // Cleared by `willDisplayCell` if any cell already has a superview when it is announced.
    bool displayedBeforeShown = true;

    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long section) override { return rows[section]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        asked.push_back(ip);
        // The pool is tried first, so `cellsMade` counts only cells actually built; the scrolling
        // test bounds it.
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            ++cellsMade;
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
        }
        cell->textLabel()->setText("row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto it = heights.find(ip);
        if (it == heights.end()) return std::nullopt;
        return it->second;
    }
    std::optional<double> heightForHeaderInSection(TableView&, long) override { return headerHeight; }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, long section) override {
        auto header = std::make_shared<View>();
        // The tag is 100 plus the section, so section 1's header carries 101, which the header
        // test checks.
        header->setTag(100 + static_cast<int>(section));
        return header;
    }
    void willDisplayCell(TableView&, TableViewCell& cell, const IndexPath& ip) override {
        // A cell with a superview at this point was shown before its delegate heard of it.
        if (cell.superview()) displayedBeforeShown = false;
        displayed.push_back(ip);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
};

class TableViewTest : public controller_test::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        source = std::make_shared<Source>();
        table = std::make_shared<TableView>(Rect(0, 0, 320, 220));
        table->setDataSource(source);
        table->setDelegate(source);
    }
    // Compares visible rows as a set, so the order `indexPathsForVisibleRows` returns does not
    // matter.
    std::set<IndexPath> visible() {
        auto paths = table->indexPathsForVisibleRows();
        return {paths.begin(), paths.end()};
    }
    std::shared_ptr<Source> source;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, OnlyRowsInTheVisiblePartAreViewsWithTheirHeights) {
    source->heights[IndexPath::indexPathForRow(1, 0)] = 100;
    table->reloadData();
    // Rows: 0 at 0 (44), 1 at 44 (100), 2 at 144, 3 at 188 (reaches 232 > 220), 4 at 232.
    EXPECT_EQ(visible(), (std::set<IndexPath>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    // 20 rows, one of them 100 tall: 19 × 44 + 100 = 936.
    EXPECT_EQ(table->contentSize().height, 19 * 44 + 100);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame(), Rect(0, 44, 320, 100));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->frame(), Rect(0, 188, 320, 44));
    // Row 4 starts at 232, below the 220-point bounds, so it has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 4}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->displayedText(), "row 0.2");
    EXPECT_EQ(source->displayed.size(), 4u);
    // `willDisplayCell` ran for each of the four rows before its cell entered the table.
    EXPECT_TRUE(source->displayedBeforeShown);
}

TEST_F(TableViewTest, ScrollingReusesCellsThatLeftTheVisiblePart) {
    table->reloadData();
    // The starting cells are counted after the first load, so only cells built while scrolling are
    // measured.
    int madeAtStart = source->cellsMade;
    auto first = table->cellForRowAtIndexPath({0, 0});
    // Steps of 22 points are half a row, so rows leave and enter one at a time and each can take a
    // pooled cell.
    for (int y = 0; y <= 600; y += 22) table->setContentOffset({0, static_cast<double>(y)});
    // Offset 594: rows 13 (572) to 18 (792 reaches past 814? no: 18 starts at 792 < 814).
    EXPECT_EQ(visible(), (std::set<IndexPath>{{0, 13}, {0, 14}, {0, 15}, {0, 16}, {0, 17}, {0, 18}}));
    // At most six rows are visible at once, starting from five, so at most two new cells are
    // allowed.
    EXPECT_LE(source->cellsMade, madeAtStart + 2);
    // The first row's cell now shows another row (or waits in the pool).
    auto firstNow = table->indexPathForCell(*first);
    // A reused cell reports its new row, which can only be 13 or later at this offset; a pooled
    // one reports none.
    EXPECT_TRUE(!firstNow || firstNow->row >= 13);
    for (auto& cell : table->visibleCells()) {
        auto ip = table->indexPathForCell(*cell);
        ASSERT_TRUE(ip);
        EXPECT_EQ(cell->displayedText(), "row 0." + std::to_string(ip->row));
        // Reused cells must be moved to their new row's position, not left where they were.
        EXPECT_EQ(cell->frame().minY(), ip->row * 44.0);
    }
}

// The rows shown and the row under a point, at many offsets of a long table whose sections have
// headers and rows of every kind of height (none, fractions, taller than the screen), against
// each row's own rectangle. Also one more row than fits, asked for at offsets between rows.
TEST_F(TableViewTest, VisibleRowsAndTheRowAtAPointAgreeWithEachRowsRect) {
    // The empty first section checks that a section with no rows still advances the layout
    // correctly.
    source->rows = {0, 300, 2, 700};
    source->headerHeight = 17.5;
    // Row heights cycle through this table by (r × 7 + s) mod 8; for example, section 1 row 0 gets
    // index 1, height 0.
    const double kinds[] = {44, 0, 10.3, 0, 0, 250, 1.7, 44};
    for (long s = 0; s < static_cast<long>(source->rows.size()); ++s)
        for (long r = 0; r < source->rows[static_cast<size_t>(s)]; ++r)
            source->heights[IndexPath::indexPathForRow(r, s)] = kinds[(r * 7 + s) % 8];
    table->reloadData();

    // This is a reference computed from each row's own rect: a row counts when it has height and
    // overlaps [top, top + 220) without merely touching an edge.
    auto expectedAt = [&](double top) {
        std::set<IndexPath> shown;
        for (long s = 0; s < table->numberOfSections(); ++s)
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
                const Rect rect = table->rectForRowAtIndexPath({s, r});
                if (rect.height() > 0 && rect.maxY() > top && rect.minY() < top + table->bounds().height())
                    shown.insert({s, r});
            }
        return shown;
    };
    // The range is half-open, so a zero-height row never matches and a point on a shared edge
    // belongs to the lower row.
    auto rowUnder = [&](double y) -> std::optional<IndexPath> {
        for (long s = 0; s < table->numberOfSections(); ++s)
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
                const Rect rect = table->rectForRowAtIndexPath({s, r});
                if (y >= rect.minY() && y < rect.maxY()) return IndexPath{s, r};
            }
        return std::nullopt;
    };
    const double end = table->contentSize().height;
    // Offsets on row edges, just beside them and in between; the top and past both ends.
    std::vector<double> offsets{-300, 0, end - 220, end, end + 50};
    // Every 13th row of section 1, probed at its top edge, 0.01 either side of it, and 5 points
    // in.
    for (long r = 0; r < 300; r += 13) {
        const double y = table->rectForRowAtIndexPath({1, r}).minY();
        for (double d : {-0.01, 0.0, 0.01, 5.0}) offsets.push_back(y + d);
    }
    // A step of 397.3 keeps these offsets off round row boundaries.
    for (double step = 0; step < end; step += 397.3) offsets.push_back(step);
    for (double offset : offsets) {
        table->setContentOffset({0, offset});
        const double top = table->contentOffset().y;
        EXPECT_EQ(visible(), expectedAt(top)) << top;
        // Probes sit at the top edge, just below it, one header height down, and just inside the
        // bottom of the 220-point bounds.
        for (double y : {top, top + 0.01, top + 17.5, top + 219.99})
            EXPECT_EQ(table->indexPathForRowAtPoint({10, y}), rowUnder(y)) << y;
    }
    // A header's band is no row.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, table->rectForHeaderInSection(3).minY() + 1}), std::nullopt);
}

TEST_F(TableViewTest, ANewWidthReachesTheVisibleRows) {
    table->reloadData();
    // Changing only the frame, with no reload, must resize the visible cells and the content
    // width.
    table->setFrame(Rect(0, 0, 300, 220));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame(), Rect(0, 0, 300, 44));
    EXPECT_EQ(table->contentSize().width, 300);
}

TEST_F(TableViewTest, SectionHeadersComeFromTheDelegateAndPushTheRowsDown) {
    source->rows = {2, 3};
    source->headerHeight = 30;
    table->reloadData();
    // Section 0: header 0–30, two rows 30–118; section 1: header 118–148, rows from 148.
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 30));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, 30, 320, 44));
    EXPECT_EQ(table->rectForHeaderInSection(1), Rect(0, 118, 320, 30));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(0, 148, 320, 44));
    // Two 30-point headers, two rows in section 0 (88) and three in section 1 (132), 280 in all.
    EXPECT_EQ(table->contentSize().height, 30 + 88 + 30 + 132);
    auto header = table->headerViewForSection(1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->tag(), 101);
    EXPECT_EQ(header->frame(), Rect(0, 118, 320, 30));
    // The header view is added to the table itself, at the same rect as `rectForHeaderInSection`.
    EXPECT_EQ(header->superview(), table.get());
    // Headers lie above the rows.
    const auto& subviews = table->subviews();
    auto pos = [&](const View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == v; });
    };
    // Later subviews draw on top, so a header placed after the cells covers them.
    EXPECT_GT(pos(header.get()), pos(table->cellForRowAtIndexPath({1, 0}).get()));
}

TEST_F(TableViewTest, SelectionAndDeselection) {
    table->reloadData();
    table->selectRowAtIndexPath({0, 1}, false);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    // Selecting another row clears the first, so only one row is selected at a time.
    table->selectRowAtIndexPath({0, 2}, false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    // Deselecting the selected row leaves no selection at all.
    table->deselectRowAtIndexPath({0, 2}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    table->selectRowAtIndexPath({0, 0}, false);
    // A reload drops the selection, and the rebuilt cell for row 0 is unselected.
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isSelected());
}

TEST_F(TableViewTest, LoadsOnFirstLayoutAndReloadAsksAgain) {
    // Nothing is asked of the data source before the first layout.
    EXPECT_TRUE(source->asked.empty());
    table->layoutIfNeeded();
    // The first layout asks for the five rows that fit in 220 points: 0–4, since row 4 ends
    // exactly at 220.
    EXPECT_EQ(source->asked.size(), 5u);
    source->rows = {1};
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(visible(), (std::set<IndexPath>{{0, 0}}));
    EXPECT_EQ(table->contentSize().height, 44);
}

TEST_F(TableViewTest, PrototypesMakeCellsForTheirIdentifier) {
    int made = 0;
    // The factory builds a Subtitle cell without an identifier; the test expects it to come back
    // tagged "Proto".
    table->registerPrototype("Proto", [&] {
        ++made;
        return std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle);
    });
    auto cell = table->dequeueReusableCellWithIdentifier("Proto");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "Proto");
    EXPECT_TRUE(cell->detailTextLabel());
    EXPECT_EQ(made, 1);
    // An identifier with no prototype and nothing pooled yields no cell.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
}

// Only rows are answered; the test's expectation of two cells means this source yields one section
// of two rows.
class NullSource : public TableViewDataSource {
public:
    long numberOfRowsInSection(TableView&, long) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }
};

TEST_F(TableViewTest, AMissingCellIsLoggedAndShownEmpty) {
    auto broken = std::make_shared<NullSource>();
    table->setDataSource(broken);
    table->reloadData();
    // Missing cells still occupy their rows, shown empty, instead of being skipped.
    EXPECT_EQ(table->visibleCells().size(), 2u);
    EXPECT_TRUE(logged("no cell for section 0 row 1"));
}

TEST_F(TableViewTest, StaticSectionsTakeHeightsFromTheirCellsAndTitlesAsHeaders) {
    // Empty weak pointers detach both roles, so rows and headers must come from the static
    // sections.
    table->setDataSource(std::weak_ptr<TableViewDataSource>());
    table->setDelegate(std::weak_ptr<TableViewDelegate>());
    auto tall = std::make_shared<TableViewCell>();
    tall->setFrame(Rect(0, 0, 320, 60));
    tall->textLabel()->setText("声音");
    auto plain = std::make_shared<TableViewCell>();
    plain->setFrame(Rect(0, 0, 320, 0));
    auto other = std::make_shared<TableViewCell>();
    // Each section gives a title, an optional header height and its cells; the first falls back to
    // `kStaticHeaderHeight`, the second uses 20.
    table->setStaticSections({{std::string("设置"), std::nullopt, {tall, plain}}, {std::nullopt, 20.0, {other}}});
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(0, TableView::kStaticHeaderHeight, 320, 60));
    // A cell whose frame is zero tall takes `kDefaultRowHeight` instead.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), TableView::kDefaultRowHeight);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 20);
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->subviews().size(), 1u);
    EXPECT_EQ(header->subviews()[0]->displayedText(), "设置");
    // A static row returns the very cell object it was given.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), tall);
}

TEST_F(TableViewTest, SeparatorStyleAndInsetReachTheCells) {
    table->reloadData();
    // A new separator inset is pushed into cells that are already visible.
    table->setSeparatorInset({0, 0, 0, 0});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->separatorInset(), (EdgeInsets{0, 0, 0, 0}));
    table->setLayoutMargins({0, 0, 0, 0});
    EXPECT_EQ(table->layoutMargins(), (EdgeInsets{0, 0, 0, 0}));
    // JSON attributes set separator style, row height and header height, as a storyboard would.
    Value attributes = Value::fromJson(R"({"separatorStyle": "none", "rowHeight": 40, "sectionHeaderHeight": 30})");
    table->configure(attributes);
    EXPECT_EQ(table->separatorStyle(), TableViewCellSeparatorStyle::None);
    EXPECT_EQ(table->rowHeight(), 40);
    EXPECT_EQ(table->sectionHeaderHeight(), 30);
}

TEST_F(TableViewTest, CellAccessoryNarrowsTheContentView) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
    cell->setFrame(Rect(0, 0, 320, 50));
    cell->textLabel()->setText("3秒");
    cell->detailTextLabel()->setText("detail");
    cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    cell->layoutIfNeeded();
    // The checkmark's `kAccessoryWidth` is taken out of the content view's width.
    EXPECT_EQ(cell->contentView()->frame().width(), 320 - TableViewCell::kAccessoryWidth);
    EXPECT_LE(cell->detailTextLabel()->frame().maxX(), cell->contentView()->frame().width());
    // A Default-style cell has no detail label.
    EXPECT_EQ(std::make_shared<TableViewCell>()->detailTextLabel(), nullptr);
    Value attributes =
        Value::fromJson(R"({"accessoryType": "disclosureIndicator", "selectionStyle": "none", "text": "行"})");
    cell->configure(attributes);
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(cell->selectionStyle(), TableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->displayedText(), "行");
}

}  // namespace
