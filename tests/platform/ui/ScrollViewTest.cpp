/*
 * Tests a scroll view through what it reports: key-value observers of contentOffset, contentSize
 * and frame, the delegate's drag callbacks, the offset while dragging with damping past either
 * edge, and animations and spring-backs driven by the main run loop's clock through advance().
 * SetUp builds a 320 by 400 view over content 1000 tall, so with no insets the vertical offset
 * ranges from 0 to 1000 - 400 = 600 and there is no horizontal range. Some tests also check the
 * run loop mode a drag switches to and how content insets move the ends of the offset range.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;

namespace {

// Each test gets a fresh scroll view, so observers, insets and offsets never carry over between
// tests.
class ScrollViewTest : public controller_test::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
        // Content as wide as the view but 600 taller, so only vertical scrolling has room.
        scroll->setContentSize({320, 1000});
    }
    std::shared_ptr<ScrollView> scroll;
};

// Records delegate callbacks as strings in arrival order; a drag that ends with decelerate set is
// recorded with the ":bounce" suffix.
class DelegateJournal : public ScrollViewDelegate {
public:
    std::vector<std::string> calls;
    void scrollViewDidScroll(ScrollView& s) override { calls.push_back("didScroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging:bounce" : "didEndDragging");
    }
};

TEST_F(ScrollViewTest, ObserversReceiveTheNewValueOfEachKeyPath) {
    std::vector<Point> offsets;
    std::vector<Size> sizes;
    std::vector<Rect> frames;
    // Only the address of owner matters: it is the key under which observers are added and later
    // removed.
    int owner = 0;
    scroll->addObserver(&owner, "contentOffset", [&](const KeyValueChange& c) { offsets.push_back(c.pointValue()); });
    scroll->addObserver(&owner, "contentSize", [&](const KeyValueChange& c) { sizes.push_back(c.sizeValue()); });
    scroll->addObserver(&owner, "frame", [&](const KeyValueChange& c) { frames.push_back(c.rectValue()); });

    scroll->setContentOffset({0, 120});
    scroll->setContentOffset({0, 120});  // reported again, as the platform does for every set
    scroll->setContentSize({320, 1500});
    scroll->setContentSize({320, 1500});  // unchanged: no report
    scroll->setFrame(Rect(0, 10, 320, 300));
    scroll->setFrame(Rect(0, 10, 320, 300));

    // The offset was set twice to the same point and is reported twice, while the unchanged second
    // size and frame are not reported.
    EXPECT_EQ(offsets, (std::vector<Point>{{0, 120}, {0, 120}}));
    EXPECT_EQ(sizes, (std::vector<Size>{{320, 1500}}));
    EXPECT_EQ(frames, (std::vector<Rect>{Rect(0, 10, 320, 300)}));
    // The offset is the bounds origin, and a new frame keeps it.
    EXPECT_EQ(scroll->bounds().origin, (Point{0, 120}));

    // A second observer under a different owner marks its calls with (-1, -1), so the test can
    // tell which observer ran.
    int other = 0;
    scroll->addObserver(&other, "contentOffset", [&](const KeyValueChange&) { offsets.push_back({-1, -1}); });
    // Removing by owner and key path drops only owner's contentOffset observer. The size of 3 (two
    // earlier reports plus the marker) shows owner's callback did not run.
    scroll->removeObserver(&owner, "contentOffset");
    scroll->setContentOffset({0, 5});
    EXPECT_EQ(offsets.back(), (Point{-1, -1}));
    EXPECT_EQ(offsets.size(), 3u);
    // Without a key path, every remaining observer of owner goes, here the contentSize one, so the
    // later size change adds nothing.
    scroll->removeObserver(&owner);
    scroll->setContentSize({320, 10});
    EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(ScrollViewTest, AnObserverMayRemoveItselfAndOthersWhileBeingTold) {
    int a = 0, b = 0;
    int callsA = 0, callsB = 0;
    // Observer a is added first and removes both itself and b from inside its callback. callsB
    // staying 0 shows b is not told even about the set that is already being delivered, and callsA
    // staying 1 shows the second set reaches no one.
    scroll->addObserver(&a, "contentOffset", [&](const KeyValueChange&) {
        ++callsA;
        scroll->removeObserver(&a);
        scroll->removeObserver(&b);
    });
    scroll->addObserver(&b, "contentOffset", [&](const KeyValueChange&) { ++callsB; });
    scroll->setContentOffset({0, 1});
    scroll->setContentOffset({0, 2});
    EXPECT_EQ(callsA, 1);
    EXPECT_EQ(callsB, 0);
}

TEST_F(ScrollViewTest, DragMovesTheContentWithRubberBandPastTheTop) {
    auto delegate = std::make_shared<DelegateJournal>();
    scroll->setDelegate(delegate);
    scroll->beginDrag({100, 200});
    EXPECT_TRUE(scroll->isDragging());
    // The finger starts at y 200 and moves to 150, so the content follows the finger and the
    // offset becomes 200 - 150 = 50.
    scroll->dragTo({100, 150});  // up by 50: inside the content, one to one
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 50);
    // Raw offset 200 - 300 = -100 is 100 below the minimum of 0; half of the overshoot gives -50.
    scroll->dragTo({100, 300});  // down by 100 from the start: 100 past the top, at half speed
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -50);
    scroll->dragTo({160, 300});  // content no wider than the view: no sideways movement
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);
    scroll->endDrag();
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(delegate->calls.front(), "willBeginDragging");
    // The drag ends outside the range, so the end callback carries decelerate and is recorded as
    // the bounce variant.
    EXPECT_NE(std::find(delegate->calls.begin(), delegate->calls.end(), "didEndDragging:bounce"),
              delegate->calls.end());

    // It springs back into range on the run loop's clock.
    EXPECT_LT(scroll->contentOffset().y, 0);
    // The extra 0.05 s lets the spring's last step land before the check.
    advance(ScrollView::kScrollAnimationDuration + 0.05);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, DragPastTheBottomIsDampedAndSpringsBackToTheLastRow) {
    scroll->beginDrag({0, 500});
    // Raw offset 700 goes 100 past the maximum of 600; half of that overshoot gives 600 + 50 =
    // 650.
    scroll->dragTo({0, 500 - 700});  // 700 up: 600 reach the end, 100 more at half speed
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 650);
    scroll->endDrag();
    // One second covers the spring back to the bottom end of the range.
    advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 600);
}

TEST_F(ScrollViewTest, DragRunsTheMainLoopInTrackingModeSoDefaultTimersWait) {
    int fired = 0, common = 0;
    // A timer scheduled without a mode fires only in the default mode, while the second is also
    // scheduled for the common modes.
    auto timer = Timer::scheduledTimer(1.0, false, [&] { ++fired; });
    auto commonTimer = Timer::scheduledTimer(
        1.0, false, [&] { ++common; }, RunLoopMode::Common);
    scroll->beginDrag({0, 100});
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Tracking);
    // During the drag the run loop is in tracking mode, so after two seconds only the common-mode
    // timer has fired.
    advance(2.0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(common, 1);
    scroll->dragTo({0, 90});
    scroll->endDrag();
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);
    // Once the drag ends the default-mode timer is already past due, and advancing by zero lets it
    // fire.
    advance(0);
    EXPECT_EQ(fired, 1);
}

TEST_F(ScrollViewTest, ReleaseIsReportedWithDraggingOverAndTheSpringFollowsNewInsets) {
    // What a pull-to-refresh header does: at the release it sees dragging over and makes room
    // at the top; the content then settles at the new top instead of at 0.
    bool sawRelease = false;
    int owner = 0;
    // The observer acts only once, on a report that arrives while no drag is running and with the
    // offset above the top by more than 75. While dragTo reports -100 the drag is still running,
    // so nothing happens until endDrag.
    scroll->addObserver(&owner, "contentOffset", [&](const KeyValueChange& change) {
        if (!scroll->isDragging() && change.pointValue().y < -75 && !sawRelease) {
            sawRelease = true;
            // Setting the inset inside the callback moves the minimum offset to -75, which the
            // spring then settles on.
            scroll->setContentInset({75, 0, 0, 0});
        }
    });
    scroll->beginDrag({0, 100});
    scroll->dragTo({0, 300});  // offset -100
    EXPECT_FALSE(sawRelease);
    scroll->endDrag();
    EXPECT_TRUE(sawRelease);
    advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -75);
}

TEST_F(ScrollViewTest, AnimatedOffsetReportsStepsAndEndsExactlyThere) {
    std::vector<double> ys;
    int owner = 0;
    scroll->addObserver(&owner, "contentOffset", [&](const KeyValueChange& c) { ys.push_back(c.pointValue().y); });
    // An animated set reports nothing at once; the steps arrive only as the run loop clock
    // advances.
    scroll->setContentOffset({0, 300}, true);
    EXPECT_TRUE(ys.empty());
    advance(0.1);
    ASSERT_FALSE(ys.empty());
    EXPECT_GT(ys.back(), 0);
    EXPECT_LT(ys.back(), 300);
    // By 0.4 s the animation has finished exactly on the target, and the step count then stays
    // fixed for another second.
    advance(0.3);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);
    size_t steps = ys.size();
    advance(1);
    EXPECT_EQ(ys.size(), steps);

    // Setting the offset without animation stops a running animation.
    scroll->setContentOffset({0, 0}, true);
    advance(0.05);
    // A set without animation during a running animation ends it, so the offset stays at 40 rather
    // than being carried on toward 0.
    scroll->setContentOffset({0, 40});
    advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 40);
}

TEST_F(ScrollViewTest, ADisabledScrollViewIgnoresDrags) {
    scroll->setScrollEnabled(false);
    // With scrolling disabled, beginDrag neither starts a drag nor switches the run loop to
    // tracking mode.
    scroll->beginDrag({0, 0});
    scroll->dragTo({0, 100});
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);
}

TEST_F(ScrollViewTest, ConfigureReadsSizeInsetAndFlags) {
    Value attributes = Value::fromJson(R"({"contentSize": [320, 900], "contentInset": [10, 0, 20, 0],
                                           "scrollEnabled": false, "bounces": false})");
    scroll->configure(attributes);
    EXPECT_EQ(scroll->contentSize(), (Size{320, 900}));
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{10, 0, 20, 0}));
    EXPECT_FALSE(scroll->isScrollEnabled());
    EXPECT_FALSE(scroll->bounces());
    // The minimum is minus the top inset, (0, -10).
    EXPECT_EQ(scroll->minimumContentOffset(), (Point{0, -10}));
    // The maximum is content height plus bottom inset minus view height: 900 + 20 - 400 = 520. The
    // width adds nothing: 320 - 320 = 0.
    EXPECT_EQ(scroll->maximumContentOffset(), (Point{0, 520}));
}

}  // namespace

TEST_F(ScrollViewTest, ShrinkingInsetsBringARestingOffsetBackIntoRange) {
    // The end of a pulled refresh: the header's room at the top goes away and the content
    // scrolls back up instead of staying pulled down.
    scroll->setContentInset({75, 0, 0, 0});
    scroll->setContentOffset({0, -75});
    // An offset of -75 is below the new minimum of 0, so after the run loop advances the offset
    // has moved back to 0.
    scroll->setContentInset({0, 0, 0, 0});
    advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    // Growing insets leave an offset that is still in range alone.
    scroll->setContentInset({75, 0, 0, 0});
    advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
}
