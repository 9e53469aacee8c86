/*
 * Tests the toast helpers against a 320 by 568 host view on a manual clock, so advance() steps
 * animations and timers by exact amounts. makeToast builds a box through viewForMessage and hands
 * it to showToast. showToast adds it as the host's newest subview, fades it in over 0.2 s, keeps
 * it for the duration, then fades it out over 0.2 s and removes it. The cases pin down the box's
 * geometry and look, the position rule, taps, the host's touch flag and the display timer while
 * the run loop tracks.
 */
#include <gtest/gtest.h>

#include "common/UIColorZentri.h"
#include "common/UIViewToast.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "tests/support/VelmoraTest.h"

using platform::Point;
using platform::Rect;
using platform::View;

namespace {

class ToastTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        // 568 high: the default bottom position puts the 35 high box's top edge at 568 - 50 - 35 =
        // 483.
        host = View::make(Rect(0, 0, 320, 568));
    }

    // The boxes on the host, oldest first.
    std::vector<std::shared_ptr<View>> toasts() const { return host->subviews(); }
    // Records a failure, rather than ending the test, when the host holds other than one box. It
    // returns the newest box or null, so callers still ASSERT on it.
    std::shared_ptr<View> onlyToast() const {
        EXPECT_EQ(toasts().size(), 1u);
        return toasts().empty() ? nullptr : toasts().back();
    }
    // Fires the box's first gesture recognizer directly. The ASSERT only returns from this helper,
    // so a missing recognizer leaves the calling test running.
    static void tap(const std::shared_ptr<View>& toast) {
        ASSERT_FALSE(toast->gestureRecognizers().empty());
        toast->gestureRecognizers().front()->recognize();
    }

    std::shared_ptr<View> host;
};

TEST_F(ToastTest, MakeToastShowsNothingForTextsThatAreNotValid) {
    // Missing, empty and the two exact null spellings are rejected before any view is made.
    for (const OptionalText& text : {OptionalText{}, OptionalText{""}, OptionalText{"(null)"}, OptionalText{"null"}}) {
        makeToast(*host, text);
        EXPECT_TRUE(toasts().empty()) << text.value_or("<missing>");
    }
}

TEST_F(ToastTest, MakeToastShowsBoxAtBottomForTwoSecondsAfterFadeIn) {
    makeToast(*host, std::string("已保存"));
    auto toast = onlyToast();
    ASSERT_TRUE(toast);
    // 240 wide centred in 320 gives x = 40; the bottom position keeps 50 points under the 35 high
    // box.
    EXPECT_EQ(toast->frame(), Rect(40, 568 - 50 - 35, 240, 35));
    EXPECT_DOUBLE_EQ(toast->center().x, 160);
    // presentationAlpha is the animated value; alpha is the model value, set at once to the end of
    // each animation.
    EXPECT_DOUBLE_EQ(toast->presentationAlpha(), 0);

    advance(0.1);
    EXPECT_GT(toast->presentationAlpha(), 0);
    EXPECT_LT(toast->presentationAlpha(), 1);
    advance(0.1);  // fade-in over: the two seconds start now
    EXPECT_DOUBLE_EQ(toast->presentationAlpha(), 1);

    // 0.2 + 1.99 = 2.19 s: still inside the two seconds.
    advance(1.99);
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_DOUBLE_EQ(toast->alpha(), 1);
    advance(0.02);  // the timer fired: fading out
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_DOUBLE_EQ(toast->alpha(), 0);
    // The 0.2 s fade-out ends and the box is removed, 2.4 s after it was shown.
    advance(0.2);
    EXPECT_TRUE(toasts().empty());
}

// 400 characters at 16 points would need many lines, yet the box keeps 240 by 35 and the label
// fills it exactly.
TEST_F(ToastTest, BoxLooksAsDesignedAndDoesNotGrowForLongText) {
    std::string longText(400, 'x');
    makeToast(*host, longText, 3.0, ToastPosition{});
    auto toast = onlyToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->frame().size, (platform::Size{240, 35}));
    EXPECT_EQ(toast->backgroundColor(), colorWithHex("fff6ef"));
    EXPECT_EQ(toast->layer().borderColor(), colorWithHex("ffd79d"));
    EXPECT_DOUBLE_EQ(toast->layer().borderWidth(), 1);
    EXPECT_DOUBLE_EQ(toast->layer().cornerRadius(), 0);
    EXPECT_EQ(toast->autoresizingMask(),
              unsigned(platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
                       platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin));
    EXPECT_TRUE(toast->isUserInteractionEnabled());
    EXPECT_TRUE(toast->isExclusiveTouch());

    ASSERT_EQ(toast->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<platform::Label>(toast->subviews().front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame(), Rect(0, 0, 240, 35));
    EXPECT_EQ(label->text(), longText);
    EXPECT_EQ(label->textColor(), colorWithHex("ff8f21"));
    EXPECT_EQ(label->font().pointSize(), 16);
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->lineBreakMode(), platform::LineBreakMode::WordWrap);
    EXPECT_EQ(label->textAlignment(), platform::TextAlignment::Center);
}

TEST_F(ToastTest, EmptyTextGivesEmptyBoxForTheDuration) {
    // Unlike the two-argument call in the first test, this overload with a duration and position
    // puts up a box for an empty text.
    makeToast(*host, std::string(""), 1.0, std::string("center"));
    auto toast = onlyToast();
    ASSERT_TRUE(toast);
    // The 0.2 s fade-in plus 0.99 of the 1.0 s duration keeps it. Then 0.02 more fires the timer,
    // and the 0.2 s fade-out removes it.
    advance(0.2 + 0.99);
    EXPECT_EQ(toasts().size(), 1u);
    advance(0.02 + 0.2);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastTest, PositionRule) {
    // A host that is not the screen's size: W 300, H 400; the box is 35 high.
    host = View::make(Rect(10, 20, 300, 400));
    struct Case {
        ToastPosition position;
        Point center;
    };
    // Names match regardless of case. Top centres the box at half its height plus 50, bottom at H
    // minus that (400 - 67.5 = 332.5), center at H / 2. An unknown name and an empty position both
    // fall back to bottom, and a Point is taken as the centre.
    const Case cases[] = {
        {std::string("top"), {150, 17.5 + 50}},
        {std::string("TOP"), {150, 67.5}},
        {std::string("center"), {150, 200}},
        {std::string("Center"), {150, 200}},
        {std::string("bottom"), {150, 400 - 67.5}},
        {std::string("middle"), {150, 332.5}},
        {ToastPosition{}, {150, 332.5}},
        {Point{120, 300}, {120, 300}},
    };
    for (const auto& c : cases) {
        makeToast(*host, std::string("x"), 2.0, c.position);
        // x is 150, half the host's width: the frame origin (10, 20) plays no part.
        EXPECT_EQ(toasts().back()->center(), c.center);
    }
    // Every box is in the host's coordinates, and the newest on top.
    EXPECT_EQ(toasts().size(), std::size(cases));
}

TEST_F(ToastTest, TapOnShownToastHidesAtOnceAndTimerNeverFires) {
    int taps = 0;
    auto box = viewForMessage(std::string("点我"), std::nullopt, nullptr);
    showToast(*host, box, 2.0, ToastPosition{}, [&taps] { ++taps; });
    advance(0.5);
    // Turned off after showing, to see whether the display timer later turns it back on.
    host->setUserInteractionEnabled(false);

    // Half a second in, the fade-in is over, so the callback is stored and the tap runs it once.
    tap(box);
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(box->alpha(), 0);
    advance(0.2);
    EXPECT_TRUE(toasts().empty());

    advance(5);  // the display timer was stopped: the host is left as it was
    EXPECT_FALSE(host->isUserInteractionEnabled());
    EXPECT_EQ(taps, 1);
}

TEST_F(ToastTest, TapDuringFadeInHidesAndLaterTimerOnlyTurnsHostTouchesOn) {
    int taps = 0;
    auto box = viewForMessage(std::string("点我"), std::nullopt, nullptr);
    showToast(*host, box, 2.0, ToastPosition{}, [&taps] { ++taps; });
    host->setUserInteractionEnabled(false);
    // 0.1 s in, the fade-in is still running.
    advance(0.1);

    tap(box);  // no callback is stored before the fade-in ends
    EXPECT_EQ(taps, 0);
    // 0.25 covers the 0.2 s fade-out with a margin.
    advance(0.25);
    EXPECT_TRUE(toasts().empty());
    EXPECT_FALSE(host->isUserInteractionEnabled());

    advance(2.0);  // the timer started by the interrupted fade-in fires
    EXPECT_TRUE(host->isUserInteractionEnabled());
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(taps, 0);
}

TEST_F(ToastTest, TimerTurnsHostTouchesOn) {
    host->setUserInteractionEnabled(false);
    makeToast(*host, std::string("提示"));
    // 0.2 s fade-in plus two seconds plus 0.01: just past the display timer.
    advance(2.21);
    EXPECT_TRUE(host->isUserInteractionEnabled());
}

TEST_F(ToastTest, TwoToastsStackAndLeaveOnTheirOwnTimers) {
    makeToast(*host, std::string("first"));
    // The first leaves at 0 + 2.4 s, the second at 1.0 + 2.4 = 3.4 s.
    advance(1.0);
    makeToast(*host, std::string("second"));
    auto boxes = toasts();
    ASSERT_EQ(boxes.size(), 2u);
    // Both take the default bottom position, so the second covers the first exactly.
    EXPECT_EQ(boxes[0]->center(), boxes[1]->center());

    advance(1.45);  // t = 2.45: the first has gone
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts().front(), boxes[1]);
    advance(1.0);  // t = 3.45: so has the second
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastTest, DisplayTimerWaitsWhileRunLoopTracks) {
    auto& loop = platform::RunLoop::main();
    makeToast(*host, std::string("拖动中"));
    advance(0.2);  // shown
    // In tracking mode the display timer does not fire, however far the clock runs.
    loop.setMode(platform::RunLoopMode::Tracking);
    advance(10);
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_DOUBLE_EQ(toasts().front()->alpha(), 1);

    loop.setMode(platform::RunLoopMode::Default);
    // Back in the default mode, the overdue timer fires at the first step.
    advance(0.01);
    EXPECT_DOUBLE_EQ(toasts().front()->alpha(), 0);
    advance(0.2);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastTest, BoxBuilderNeedsTextTitleOrImage) {
    // With no text, title or image there is no box at all.
    EXPECT_FALSE(viewForMessage(std::nullopt, std::nullopt, nullptr));

    // Title and image only decide whether there is a box: neither is shown.
    auto titled = viewForMessage(std::nullopt, std::string("标题"), nullptr);
    ASSERT_TRUE(titled);
    EXPECT_TRUE(titled->subviews().empty());
    auto pictured =
        viewForMessage(std::nullopt, std::nullopt, platform::Image::filled(4, 4, platform::Color::redColor()));
    ASSERT_TRUE(pictured);
    EXPECT_TRUE(pictured->subviews().empty());

    makeToast(*host, std::nullopt, 2.0, std::string("top"), std::string("标题"));
    EXPECT_EQ(toasts().size(), 1u);
    // No text and no title: nothing is added, so the count stays at the one box from the titled
    // call.
    makeToast(*host, std::nullopt, 2.0, std::string("top"));
    EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(ToastTest, ShowToastDefaultsToTwoSecondsAtBottom) {
    auto box = viewForMessage(std::string("ok"), std::nullopt, nullptr);
    showToast(*host, box);
    // Bottom by default: 568 - 17.5 - 50 = 500.5.
    EXPECT_DOUBLE_EQ(box->center().y, 568 - 17.5 - 50);
    // 2.19 s is just before the fade-in plus the default two seconds.
    advance(2.19);
    EXPECT_DOUBLE_EQ(box->alpha(), 1);
    advance(0.02);
    EXPECT_DOUBLE_EQ(box->alpha(), 0);
}

}  // namespace
