/*
 * Tests how a Window delivers input: showing its root controller, routing taps to buttons through
 * nested views, selecting and scrolling a table, pulling past the top, letting ancestor gesture
 * recognisers see touches, and exclusive touch. Each test builds views under the root controller's
 * view in the fixture's window, drives them with the window's tapAt, dragFrom and
 * touchBegan/touchEnded calls, and checks counters and delegate records. Rows serves as both table
 * data source and delegate, logging selections and the run-loop mode seen while scrolling.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;
using controller_test::RecordingController;

namespace {

// Thirty rows in every section; cells are dequeued by the "Row" identifier and created only when
// none can be reused.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<IndexPath> selected;
    std::vector<RunLoopMode> modesWhileScrolling;
    long numberOfRowsInSection(TableView&, long) override { return 30; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    // Records the main run loop's mode at each scroll callback, so tracking can be told from
    // default mode.
    void scrollViewDidScroll(ScrollView&) override { modesWhileScrolling.push_back(RunLoop::main().currentMode()); }
};

class WindowTest : public controller_test::ControllerTest {
protected:
    // The base SetUp runs first, then root is shown in the window every test reuses.
    void SetUp() override {
        ControllerTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showWindow(root);
    }
    // The target lambda holds a reference to taps, so the counter must outlive the button; tests
    // pass locals of the test body.
    std::shared_ptr<Button> addButton(const std::shared_ptr<View>& parent, Rect frame, int& taps) {
        auto button = std::make_shared<Button>(frame);
        button->setTitle("开始监控");
        button->addTarget([&taps](Control&) { ++taps; }, ControlEventTouchUpInside);
        parent->addSubview(button);
        return button;
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
};

TEST_F(WindowTest, ShowingTheWindowMakesItKeyAndShowsTheRoot) {
    auto journal = std::make_shared<std::vector<std::string>>();
    auto vc = std::make_shared<RecordingController>("M", journal);
    auto other = std::make_shared<Window>();
    other->setRootViewController(vc);
    // Setting the root controller alone loads and shows nothing; makeKeyAndVisible runs
    // viewDidLoad, viewWillAppear and viewDidAppear in that order.
    EXPECT_TRUE(journal->empty());
    EXPECT_FALSE(other->isKeyWindow());
    other->makeKeyAndVisible();
    EXPECT_EQ(*journal, (std::vector<std::string>{"M:viewDidLoad", "M:viewWillAppear", "M:viewDidAppear"}));
    EXPECT_TRUE(other->isKeyWindow());
    EXPECT_EQ(Application::sharedApplication().keyWindow(), other);
    EXPECT_EQ(vc->view()->frame(), Screen::mainScreen().bounds());
    EXPECT_EQ(other->bounds(), Rect(0, 0, 320, 568));
}

TEST_F(WindowTest, ATapReachesTheButtonThroughNestedViews) {
    int taps = 0;
    auto container = std::make_shared<View>(Rect(20, 100, 200, 200));
    root->view()->addSubview(container);
    addButton(container, Rect(10, 10, 100, 40), taps);
    // The container sits at (20, 100) and the button at (10, 10) inside it, so the button spans
    // (30, 110) to (130, 150) in the window; this tap hits its centre and the next one lands 100
    // to its right.
    window->tapAt({20 + 10 + 50, 100 + 10 + 20});
    EXPECT_EQ(taps, 1);
    window->tapAt({20 + 10 + 150, 100 + 10 + 20});  // beside it
    EXPECT_EQ(taps, 1);

    // Hidden and non-interactive views above it do not take the tap; a visible one does.
    auto hidden = std::make_shared<View>(Rect(0, 0, 320, 568));
    hidden->setHidden(true);
    auto passive = std::make_shared<View>(Rect(0, 0, 320, 568));
    passive->setUserInteractionEnabled(false);
    root->view()->addSubview(hidden);
    root->view()->addSubview(passive);
    // Neither the hidden nor the non-interactive overlay takes the tap, so the button still gets
    // it.
    window->tapAt({80, 130});
    EXPECT_EQ(taps, 2);
    // An ordinary full-screen view on top takes the hit, so the count stays at 2.
    root->view()->addSubview(std::make_shared<View>(Rect(0, 0, 320, 568)));
    window->tapAt({80, 130});
    EXPECT_EQ(taps, 2);
}

TEST_F(WindowTest, ATapSelectsTheTableRowUnderItAndADragScrollsInstead) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect(0, 64, 320, 504));
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->view()->addSubview(table);

    // The table starts at y 64 and rows are 44 high, so y 64 + 88 + 20 is 20 points into row 2.
    window->tapAt({100, 64 + 2 * 44 + 20});
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], (IndexPath{0, 2}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));

    // A drag moves the content one to one, in tracking mode, and selects nothing.
    window->dragFrom({100, 400}, {100, 200});
    // A 200-point upward drag gives an offset of 200, and the unchanged selection count shows it
    // selected nothing.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 200);
    EXPECT_EQ(rows->selected.size(), 1u);
    ASSERT_FALSE(rows->modesWhileScrolling.empty());
    // Scroll callbacks during the drag see tracking mode; the run loop is back in default mode
    // afterwards.
    EXPECT_EQ(rows->modesWhileScrolling.front(), RunLoopMode::Tracking);
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);

    // After scrolling, a tap finds the row under the finger in content coordinates.
    window->tapAt({100, 64 + 10});  // content y 210: row 4
    // The tap is 10 points into the table with an offset of 200, so content y is 210, and 210 / 44
    // is about 4.8: row 4.
    EXPECT_EQ(rows->selected.back(), (IndexPath{0, 4}));
    table->deselectRowAtIndexPath({0, 4}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(WindowTest, PullingATableDownPastItsTopGivesNegativeOffsetsThenSpringsBack) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect(0, 64, 320, 504));
    table->setDataSource(rows);
    root->view()->addSubview(table);
    double lowest = 0;
    bool draggingAtLowest = false;
    int owner = 0;
    // The address of owner only identifies this observer. The handler records the lowest offset
    // seen and whether a drag was still under way at that moment.
    table->addObserver(&owner, "contentOffset", [&](const KeyValueChange& c) {
        if (c.pointValue().y < lowest) {
            lowest = c.pointValue().y;
            draggingAtLowest = table->isDragging();
        }
    });
    window->dragFrom({160, 100}, {160, 300});
    // A 200-point pull down past the top reaches only -100, half the finger's travel, while the
    // drag is still going.
    EXPECT_DOUBLE_EQ(lowest, -100);
    EXPECT_TRUE(draggingAtLowest);
    // After one simulated second the offset has sprung back to 0.
    advance(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
}

TEST_F(WindowTest, GestureRecognisersOfAncestorsSeeTheTouches) {
    auto board = std::make_shared<View>(Rect(0, 100, 320, 320));
    auto tile = std::make_shared<View>(Rect(10, 10, 60, 60));
    board->addSubview(tile);
    root->view()->addSubview(board);
    int tapped = 0, swiped = 0;
    board->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++tapped; }));
    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swiped; });
    swipe->setDirection(SwipeDirectionLeft);
    board->addGestureRecognizer(swipe);
    // board is at (0, 100) and tile at (10, 10) inside it, so (40, 140) hits tile, and the tap
    // recogniser on board, its ancestor, still fires.
    window->tapAt({40, 140});
    EXPECT_EQ(tapped, 1);
    // A 150-point leftward drag matches the swipe recogniser's left direction.
    window->dragFrom({250, 250}, {100, 250});
    EXPECT_EQ(swiped, 1);
}

TEST_F(WindowTest, ExclusiveTouchKeepsOtherTouchesAway) {
    int a = 0, b = 0;
    auto first = addButton(root->view(), Rect(0, 100, 100, 44), a);
    addButton(root->view(), Rect(200, 100, 100, 44), b);

    // Without exclusive touch a new touch ends the one before.
    window->touchBegan({50, 120});
    // The second touch ends the first without a TouchUpInside on it, so a stays 0 while b gets its
    // tap.
    window->touchBegan({250, 120});
    window->touchEnded({250, 120});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    first->setExclusiveTouch(true);
    window->touchBegan({50, 120});
    window->touchBegan({250, 120});  // ignored while the exclusive touch lasts
    // The window still tracks the first touch, and ending it inside the first button counts one
    // tap for it.
    EXPECT_TRUE(window->isTouching());
    window->touchEnded({50, 120});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

}  // namespace
