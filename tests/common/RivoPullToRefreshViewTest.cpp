/*
 * Tests the pull-to-refresh header attached to a platform::ScrollView, driven by simulated drags
 * on a manual clock. Attaching adds a tagged background area and the header above the content; the
 * header watches the content offset, goes from idle to triggered once the content is pulled past
 * its 75-point height, runs the action handler on release and stays loading with a top inset until
 * stopped. Every offset change also rewrites the last-update line from the age of lastUpdateDate,
 * and settle lets spring-backs and icon slides finish before positions are checked.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/VelmoraTest.h"

using platform::Color;
using platform::EdgeInsets;
using platform::Point;
using platform::Rect;

namespace {

// The finger moves twice as far as the content follows past the top (rubber band).
double fingerFor(double offset) { return offset / platform::ScrollView::kRubberBandFactor; }

}  // namespace

// Each test gets a 320 by 568 scroll view with 2000 points of content and a header with a white
// background and a handler that counts its runs, laid out once so label frames are known.
class RivoPullToRefreshTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        scroll = platform::View::make<platform::ScrollView>(Rect(0, 0, 320, 568));
        scroll->setContentSize({320, 2000});
        addPullToRefreshWithActionHandler(
            *scroll, [this] { ++handlerRuns; }, Color::whiteColor());
        header = pullToRefreshView(*scroll);
        ASSERT_TRUE(header);
        header->layoutIfNeeded();
    }

    // Drags the content `offset` points down past its top (offset as the content shows it).
    void pullTo(double offset) {
        // Two moves give the header offset changes on the way down; fingerFor turns the wanted
        // content offset into finger travel.
        scroll->beginDrag({160, 100});
        scroll->dragTo({160, 100 + fingerFor(offset) / 2});
        scroll->dragTo({160, 100 + fingerFor(offset)});
    }
    void release() { scroll->endDrag(); }
    // One second covers the spring-back and the 0.3 s icon slide.
    void settle() { advance(1.0); }
    // The loader label's text, or empty when it has none.
    std::string lastUpdateLine() { return header->loaderLabel()->text().value_or(""); }

    std::shared_ptr<platform::ScrollView> scroll;
    std::shared_ptr<RivoPullToRefreshView> header;
    int handlerRuns = 0;
};

TEST_F(RivoPullToRefreshTest, AttachBuildsHeaderAboveContentOverColouredArea) {
    // The header sits its own 75-point height above the content's top.
    EXPECT_EQ(header->frame(), Rect(0, -75, 320, 75));
    EXPECT_EQ(header->backgroundColor(), Color::clearColor());
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    EXPECT_TRUE(header->wasTriggeredByUser());
    EXPECT_TRUE(header->isObserving());
    EXPECT_TRUE(showsPullToRefresh(*scroll));
    EXPECT_EQ(header->lastUpdateDate(), platform::dateNow());
    EXPECT_EQ(header->titles(), (std::array<std::string, 3>{"Pull", "Release", "Loading"}));

    auto area = scroll->viewWithTag(kPullToRefreshBackgroundTag);
    ASSERT_TRUE(area);
    // The area reaches 600 points above the content and comes before the header among the
    // subviews, so the header is drawn over it.
    EXPECT_EQ(area->frame(), Rect(0, -600, 320, 600));
    EXPECT_EQ(area->backgroundColor(), Color::whiteColor());
    const auto& subviews = scroll->subviews();
    auto indexOf = [&](const platform::View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [v](auto& s) { return s.get() == v; }) - subviews.begin();
    };
    EXPECT_LT(indexOf(area.get()), indexOf(header.get()));

    // Labels before the first scroll event.
    EXPECT_EQ(header->loaderLabel()->text(), "上次更新时间:");
    EXPECT_EQ(header->titleLabel()->font(), platform::Font::systemFontOfSize(14));
    EXPECT_EQ(header->textColor(), Color::darkGrayColor());
    EXPECT_EQ(header->loaderLabel()->textColor(), Color::darkGrayColor());

    // The same area is recoloured in place.
    setBackgroundExtraBGColor(*scroll, Color::redColor());
    EXPECT_EQ(area->backgroundColor(), Color::redColor());
}

TEST_F(RivoPullToRefreshTest, LayoutPlacesTitleLineAndHiddenIcon) {
    auto title = header->titleLabel();
    double th = title->frame().height();
    ASSERT_GT(th, 0);
    EXPECT_EQ(title->text(), "Pull");
    // The title's bottom sits at 63, 12 above the header's bottom; the loader line's bottom sits
    // 20 above that, at 43.
    EXPECT_EQ(title->frame(), Rect(0, 63 - th, 320, th));
    EXPECT_EQ(header->loaderLabel()->frame(), Rect(0, 43 - th, 320, th));
    auto icon = header->iconImgView();
    ASSERT_TRUE(icon->image());
    EXPECT_EQ(icon->alpha(), 0);
    // The hidden icon has the x of its triggered place (160 - 15 - 100 = 45) but sits 95 instead
    // of 19 above the title's top, so the slide moves it 76 points down.
    EXPECT_EQ(icon->frame(), Rect(160 - 15 - 100, 63 - th - 95, 30, 30));

    // Triggered: the icon slides into place beside the title over 0.3 seconds.
    header->setState(RivoPullToRefreshStateTriggered);
    header->layoutIfNeeded();
    EXPECT_EQ(title->text(), "Release");
    EXPECT_EQ(icon->frame(), Rect(45, 63 - th - 19, 30, 30));
    EXPECT_EQ(icon->alpha(), 1);
    EXPECT_TRUE(icon->hasRunningAnimations());
    advance(0.31);
    EXPECT_FALSE(icon->hasRunningAnimations());
}

// Triggering needs the content strictly past 75: at exactly 75 it stays idle, and the release
// springs back to 0 without running the handler.
TEST_F(RivoPullToRefreshTest, ReleasingAtExactlyTheHeaderHeightDoesNotRefresh) {
    pullTo(75);
    EXPECT_EQ(scroll->contentOffset().y, -75);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    release();
    settle();
    EXPECT_EQ(handlerRuns, 0);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

// At 76 the header is triggered; the release runs the handler at once, enters loading and sets the
// top inset to 75 so the content rests below the shown header.
TEST_F(RivoPullToRefreshTest, ReleasingPastTheHeaderHeightRefreshesOnce) {
    pullTo(76);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateTriggered);
    EXPECT_EQ(handlerRuns, 0);
    release();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateLoading);
    EXPECT_TRUE(header->wasTriggeredByUser());
    EXPECT_EQ(scroll->contentInset().top, 75);
    // The spin turns once every 1.2 s and repeats without end.
    const auto* spin = header->iconImgView()->layer().animationForKey("Spin");
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath, "transform.rotation");
    EXPECT_EQ(spin->fromValue, 0);
    EXPECT_EQ(spin->toValue, static_cast<float>(2 * M_PI));
    EXPECT_EQ(spin->duration, 1.2);
    EXPECT_TRUE(std::isinf(spin->repeatCount));
    // The title text follows the state only at the next layout pass.
    header->layoutIfNeeded();
    EXPECT_EQ(header->titleLabel()->text(), "Loading");

    // The content springs back to rest under the header and stays loading.
    settle();
    EXPECT_EQ(scroll->contentOffset().y, -75);
    EXPECT_EQ(scroll->contentInset().top, 75);
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateLoading);

    // Stopping returns to idle, clears the inset and removes the spin.
    header->stopAnimating();
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_FALSE(header->iconImgView()->layer().animationForKey("Spin"));
}

// A pull let go before the display's next layout pass (the triggered state never laid out)
// shows the spinning icon beside the loading title all the same, as the first load does.
TEST_F(RivoPullToRefreshTest, APullLetGoBeforeAnyLayoutPassShowsTheSpinningIcon) {
    // inPlace is the icon frame of the triggered state, as in the layout test.
    auto icon = header->iconImgView();
    const double th = header->titleLabel()->frame().height();
    const Rect inPlace(45, 63 - th - 19, 30, 30);
    pullTo(90);
    release();
    ASSERT_EQ(header->state(), RivoPullToRefreshStateLoading);
    EXPECT_EQ(handlerRuns, 1);
    header->layoutIfNeeded();  // the display's next pass
    EXPECT_EQ(header->titleLabel()->text(), "Loading");
    EXPECT_EQ(icon->alpha(), 1);
    EXPECT_EQ(icon->frame(), inPlace);
    EXPECT_TRUE(icon->layer().animationForKey("Spin"));
    settle();
    EXPECT_EQ(icon->alpha(), 1);
    EXPECT_EQ(icon->frame(), inPlace);

    // Laid out while triggered, the icon is already in place and stays there, not slid again.
    header->stopAnimating();
    header->layoutIfNeeded();
    EXPECT_EQ(icon->alpha(), 0);
    settle();
    pullTo(90);
    header->layoutIfNeeded();
    settle();
    EXPECT_EQ(icon->frame(), inPlace);
    release();
    header->layoutIfNeeded();
    EXPECT_FALSE(icon->hasRunningAnimations());
    EXPECT_EQ(icon->frame(), inPlace);
    EXPECT_EQ(icon->alpha(), 1);
    EXPECT_EQ(handlerRuns, 2);

    // The first load's path, for comparison: the same place.
    header->stopAnimating();
    settle();
    scroll->setContentOffset({0, 0});
    header->startAnimating();
    header->layoutIfNeeded();
    EXPECT_EQ(icon->frame(), inPlace);
    EXPECT_EQ(icon->alpha(), 1);
}

// Pushing back to 40 points while still dragging returns the header to idle, so the release is an
// ordinary spring-back.
TEST_F(RivoPullToRefreshTest, PushingBackAboveTheHeaderBeforeLettingGoRunsNothing) {
    pullTo(90);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateTriggered);
    scroll->dragTo({160, 100 + fingerFor(40)});
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    release();
    settle();
    EXPECT_EQ(handlerRuns, 0);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
}

// While loading, a further pull moves the content but the top inset stays capped at 75, and a
// second release runs nothing.
TEST_F(RivoPullToRefreshTest, PullingWhileLoadingOnlyMovesTheCappedInset) {
    pullTo(80);
    release();
    settle();
    ASSERT_EQ(handlerRuns, 1);

    // From rest at -75 the finger takes the content 60 points further: 135 down past the top.
    scroll->beginDrag({160, 100});
    scroll->dragTo({160, 100 + fingerFor(60)});
    EXPECT_LT(scroll->contentOffset().y, -100);
    EXPECT_EQ(scroll->contentInset().top, 75);
    release();
    settle();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateLoading);

    // Pushed up into the content, the inset follows the offset down to zero.
    scroll->setContentOffset({0, -30});
    EXPECT_EQ(scroll->contentInset().top, 30);
    scroll->setContentOffset({0, 200});
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(handlerRuns, 1);
}

// The two checks fit alpha = (pull - 7.5) / 75: 45 points give 0.5, 7.5 points give 0; the loader
// line's alpha does not move.
TEST_F(RivoPullToRefreshTest, TitleFadesInWithThePullAndLastUpdateLineFollows) {
    double lineAlpha = header->loaderLabel()->alpha();
    scroll->setContentOffset({0, -45});
    EXPECT_NEAR(header->titleLabel()->alpha(), 0.5, 1e-9);
    EXPECT_EQ(header->loaderLabel()->alpha(), lineAlpha);
    EXPECT_EQ(lastUpdateLine(), "上次更新:0分钟前");
    scroll->setContentOffset({0, -7.5});
    EXPECT_NEAR(header->titleLabel()->alpha(), 0, 1e-9);
}

// Ages in seconds: 0 reads 0 minutes, 1 to 59 a less-than-a-minute wording, then whole minutes,
// whole hours below a day, and a date from a full day on; -30 reads 0 and -60 and -119 both -1, so
// minutes are cut toward zero.
TEST_F(RivoPullToRefreshTest, LastUpdateLineWordsTheAgeOfTheLastRefresh) {
    // A fixed zone keeps the dated cases independent of the host's zone.
    setenv("TZ", "UTC", 1);  // the environment puts the zone back
    tzset();
    struct Case {
        double age;
        const char* text;
    } cases[] = {
        {0, "上次更新:0分钟前"},      {1, "上次更新:不到1分钟"},      {59, "上次更新:不到1分钟"},
        {60, "上次更新:1分钟前"},     {3599, "上次更新:59分钟前"},    {3600, "上次更新:1小时前"},
        {86399, "上次更新:23小时前"}, {86400, "上次更新:2026:06:13"}, {-30, "上次更新:0分钟前"},
        {-60, "上次更新:-1分钟前"},   {-119, "上次更新:-1分钟前"},    {400 * 86400, "上次更新:2025:05:10"},
    };
    double now = platform::dateNow();
    for (const auto& c : cases) {
        header->setLastUpdateDate(now - c.age);
        // Setting the date alone leaves the label; only the offset change below rewrites it.
        EXPECT_EQ(lastUpdateLine(), "上次更新时间:") << "only a scroll event rewords the line";
        scroll->setContentOffset({0, -10});
        EXPECT_EQ(lastUpdateLine(), c.text) << c.age;
        // Restored so each case's first check starts from the same text.
        header->loaderLabel()->setText("上次更新时间:");
    }
}

TEST_F(RivoPullToRefreshTest, AgeCountsWholeSecondsCutBeforeSubtracting) {
    // The clock stands on a whole second; 0.3 seconds later it has not crossed one.
    double start = platform::dateNow();
    header->setLastUpdateDate(start + 0.1);
    advance(0.3);
    EXPECT_EQ(header->lastUpdateText(platform::dateNow()), "0分钟前");
    // 0.3 seconds apart but across a whole second: one second old.
    header->setLastUpdateDate(start + 0.9);
    advance(0.9);
    EXPECT_EQ(header->lastUpdateText(platform::dateNow()), "不到1分钟");
}

// At rest, startAnimating runs the handler, clears wasTriggeredByUser and scrolls down to show the
// header; stopAnimating sets the flag again, clears the inset and scrolls back.
TEST_F(RivoPullToRefreshTest, StartAnimatingAtRestShowsTheHeaderAndStopScrollsBack) {
    header->startAnimating();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateLoading);
    EXPECT_FALSE(header->wasTriggeredByUser());
    EXPECT_EQ(header->titleLabel()->text(), "Release") << "laid out at once while triggered";
    header->layoutIfNeeded();
    EXPECT_EQ(header->titleLabel()->text(), "Loading");
    EXPECT_TRUE(header->iconImgView()->layer().animationForKey("Spin"));
    settle();
    EXPECT_EQ(scroll->contentOffset().y, -75);
    EXPECT_EQ(scroll->contentInset().top, 75);
    EXPECT_EQ(handlerRuns, 1);

    header->stopAnimating();
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_TRUE(header->wasTriggeredByUser());
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    EXPECT_EQ(handlerRuns, 1);
}

// With the content scrolled 100 points in, neither start nor stop moves the offset, and no inset
// is left behind.
TEST_F(RivoPullToRefreshTest, StartAnimatingOnAScrolledTableLeavesTheOffsetAlone) {
    scroll->setContentOffset({0, 100});
    header->startAnimating();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_TRUE(header->wasTriggeredByUser());
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 100);
    header->stopAnimating();
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 100);
    EXPECT_EQ(scroll->contentInset().top, 0);
}

// Each call runs the handler, even while already loading.
TEST_F(RivoPullToRefreshTest, StartAnimatingWhileLoadingRunsTheHandlerAgain) {
    header->startAnimating();
    header->startAnimating();
    EXPECT_EQ(handlerRuns, 2);
    EXPECT_EQ(header->state(), RivoPullToRefreshStateLoading);
}

// An empty handler still lets a pull enter loading, which then ends only with stopAnimating.
TEST_F(RivoPullToRefreshTest, WithoutHandlerLoadingLastsUntilStopped) {
    header->setPullToRefreshActionHandler({});
    pullTo(100);
    release();
    settle();
    EXPECT_EQ(header->state(), RivoPullToRefreshStateLoading);
    header->stopAnimating();
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
}

// An unknown state value such as 5 changes no title; nullopt for RivoPullToRefreshStateAll empties
// all three, leaving a zero-height title whose top is 63.
TEST_F(RivoPullToRefreshTest, SetTitleForStates) {
    header->setTitle("下拉", RivoPullToRefreshStateIdle);
    header->setTitle("释放", RivoPullToRefreshStateTriggered);
    header->setTitle("加载", RivoPullToRefreshStateLoading);
    header->setTitle("ignored", 5);
    EXPECT_EQ(header->titles(), (std::array<std::string, 3>{"下拉", "释放", "加载"}));
    header->layoutIfNeeded();
    EXPECT_EQ(header->titleLabel()->text(), "下拉");

    header->setTitle(std::nullopt, RivoPullToRefreshStateAll);
    EXPECT_EQ(header->titles(), (std::array<std::string, 3>{"", "", ""}));
    header->layoutIfNeeded();
    EXPECT_EQ(header->titleLabel()->text(), "");
    EXPECT_EQ(header->titleLabel()->frame(), Rect(0, 63, 320, 0));
}

// Scrolled into the content every inset becomes zero; a small idle pull zeroes only the top and
// keeps the other three.
TEST_F(RivoPullToRefreshTest, ScrollingIntoTheContentZeroesAllInsets) {
    scroll->setContentInset({5, 6, 7, 8});
    scroll->setContentOffset({0, 10});
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{0, 0, 0, 0}));
    scroll->setContentInset({5, 6, 7, 8});
    scroll->setContentOffset({0, -3});
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{0, 6, 7, 8}));
}

// A second attach finds the existing header: no new subviews, the first handler and background
// colour stay, and only the top inset is reset to 0.
TEST_F(RivoPullToRefreshTest, AttachingAgainAddsNothingAndResetsTheTopInset) {
    size_t subviews = scroll->subviews().size();
    scroll->setContentInset({40, 1, 2, 3});
    int secondRuns = 0;
    addPullToRefreshWithActionHandler(
        *scroll, [&] { ++secondRuns; }, Color::redColor());
    EXPECT_EQ(scroll->subviews().size(), subviews);
    EXPECT_EQ(pullToRefreshView(*scroll), header);
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{0, 1, 2, 3}));
    EXPECT_EQ(scroll->viewWithTag(kPullToRefreshBackgroundTag)->backgroundColor(), Color::whiteColor());
    header->startAnimating();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(secondRuns, 0);
}

// A content size change puts the header back to its 75-point height; hiding it stops observation,
// so offsets no longer change its state, and leaving the scroll view ends it, so even a full pull
// runs nothing.
TEST_F(RivoPullToRefreshTest, ObservationFollowsSizeAndEndsWhenTheHeaderLeaves) {
    header->setFrame(Rect(0, -75, 320, 200));
    scroll->setContentSize({320, 3000});
    EXPECT_EQ(header->frame(), Rect(0, -75, 320, 75));

    setShowsPullToRefresh(*scroll, false);
    EXPECT_TRUE(header->isHidden());
    EXPECT_FALSE(header->isObserving());
    scroll->setContentOffset({0, -100});
    EXPECT_EQ(header->state(), RivoPullToRefreshStateIdle);
    setShowsPullToRefresh(*scroll, true);
    EXPECT_TRUE(header->isObserving());

    header->removeFromSuperview();
    EXPECT_FALSE(header->isObserving());
    pullTo(100);
    release();
    EXPECT_EQ(handlerRuns, 0);
}

// Attaching with a height of 20 sets the class-wide shownHeight and titleMargin, so the header
// grows to 95, the top inset starts at 20 and the title moves up by that height and the 32-point
// margin.
TEST_F(RivoPullToRefreshTest, ThreeArgumentAttachSetsTheSharedHeightAndMargin) {
    auto other = platform::View::make<platform::ScrollView>(Rect(0, 0, 320, 568));
    other->setContentSize({320, 2000});
    addPullToRefreshWithActionHandler(
        *other, [] {}, Color::clearColor(), 20);
    EXPECT_EQ(RivoPullToRefreshView::shownHeight, 20);
    EXPECT_EQ(RivoPullToRefreshView::titleMargin, 32);
    auto tall = pullToRefreshView(*other);
    EXPECT_EQ(tall->frame(), Rect(0, -75, 320, 95));
    EXPECT_EQ(other->contentInset().top, 20);
    EXPECT_EQ(tall->originalTopInset(), 20);
    tall->layoutIfNeeded();
    double th = tall->titleLabel()->frame().height();
    EXPECT_EQ(tall->titleLabel()->frame().minY(), 75 - 20 - th - 32);

    // Inset rules with a shown height: within it the inset follows, past it the inset is H.
    other->setContentOffset({0, -10});
    EXPECT_EQ(other->contentInset().top, 10);
    other->setContentOffset({0, -30});
    EXPECT_EQ(other->contentInset().top, 20);
    other->setContentOffset({0, 5});
    EXPECT_EQ(other->contentInset(), (EdgeInsets{}));

    // Both statics are shared by every header; setting them back to 0 and 12 keeps later tests on
    // those values, and the EXPECTs above do not stop the test before here.
    RivoPullToRefreshView::shownHeight = 0;
    RivoPullToRefreshView::titleMargin = 12;
}
