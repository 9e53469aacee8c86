/*
 * Tests free functions on platform::View: frame getters and setters that each change one value,
 * normalising of negative sizes, a rotation animation under a fixed key, text measuring, and a
 * blank placeholder that is added to a host view, reused and removed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/UIViewGeometry.h"
#include "common/UIViewZentri.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/support/VelmoraTest.h"

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::View;

namespace {

class ToastGeometryTest : public velmora::test::VelmoraTest {};

TEST_F(ToastGeometryTest, GettersReadTheFrameAndCentre) {
    auto view = View::make(Rect(10, 20, 100, 50));
    // For the frame (10, 20, 100, 50): right 110, bottom 70, centre (60, 45).
    EXPECT_EQ(size(*view), (Size{100, 50}));
    EXPECT_DOUBLE_EQ(MinX(*view), 10);
    EXPECT_DOUBLE_EQ(vusk_top(*view), 20);
    EXPECT_DOUBLE_EQ(vusk_right(*view), 110);
    EXPECT_DOUBLE_EQ(vusk_bottom(*view), 70);
    EXPECT_DOUBLE_EQ(centerX(*view), 60);
    EXPECT_DOUBLE_EQ(centerY(*view), 45);
    EXPECT_DOUBLE_EQ(vusk_width(*view), 100);
    EXPECT_DOUBLE_EQ(vusk_height(*view), 50);
}

// Every case starts from the same frame; setting right, bottom or a centre moves the origin and
// keeps the size, e.g. right 300 with width 100 gives x 200.
TEST_F(ToastGeometryTest, EachSetterChangesOnlyItsOwnValue) {
    struct Case {
        const char* name;
        void (*set)(View&);
        Rect expected;
    };
    const Case cases[] = {
        {"setSize",
         [](View& v) {
             setSize(v, {30, 40});
         },
         Rect(10, 20, 30, 40)},
        {"setMinX", [](View& v) { setMinX(v, 0); }, Rect(0, 20, 100, 50)},
        {"setVusk_top", [](View& v) { setVusk_top(v, 5); }, Rect(10, 5, 100, 50)},
        {"setVusk_right", [](View& v) { setVusk_right(v, 300); }, Rect(200, 20, 100, 50)},
        {"setVusk_bottom", [](View& v) { setVusk_bottom(v, 300); }, Rect(10, 250, 100, 50)},
        {"setCenterX", [](View& v) { setCenterX(v, 100); }, Rect(50, 20, 100, 50)},
        {"setCenterY", [](View& v) { setCenterY(v, 100); }, Rect(10, 75, 100, 50)},
        {"setVusk_width", [](View& v) { setVusk_width(v, 60); }, Rect(10, 20, 60, 50)},
        {"setVusk_height", [](View& v) { setVusk_height(v, 10); }, Rect(10, 20, 100, 10)},
    };
    for (const auto& c : cases) {
        auto view = View::make(Rect(10, 20, 100, 50));
        c.set(*view);
        EXPECT_EQ(view->frame(), c.expected) << c.name;
    }
}

// A negative size flips the rect about its edge: width -10 at x 50 becomes x 40 with width 10, and
// height -20 at y 50 becomes y 30 with height 20.
TEST_F(ToastGeometryTest, NegativeWidthOrHeightIsNormalised) {
    auto view = View::make(Rect(50, 50, 100, 100));
    setVusk_width(*view, -10);
    EXPECT_EQ(view->frame(), Rect(40, 50, 10, 100));
    setVusk_height(*view, -20);
    EXPECT_EQ(view->frame(), Rect(40, 30, 10, 20));
    EXPECT_EQ(standardizedRect(Rect(50, 50, -10, -20)), Rect(40, 30, 10, 20));
}

// One full turn in the negative direction every 0.5 s, cumulative, repeated 2^31 times; stopping
// removes it by the same key.
TEST_F(ToastGeometryTest, RotationRunsUnderItsKeyUntilStopped) {
    auto view = View::make(Rect(0, 0, 20, 20));
    startRotateAnimation(*view);
    const auto* spin = view->layer().animationForKey("rotationAnimation");
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath, "transform.rotation.z");
    EXPECT_DOUBLE_EQ(spin->toValue, -2 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(spin->duration, 0.5);
    EXPECT_TRUE(spin->cumulative);
    EXPECT_DOUBLE_EQ(spin->repeatCount, std::pow(2.0, 31));
    stopRotateAnimation(*view);
    EXPECT_FALSE(view->layer().animationForKey("rotationAnimation"));
}

// calculateSizeWithText stays within 200 points wide and wraps past one bold-14 line;
// sizeForString rounds both sides up to whole points within its width limit.
TEST_F(ToastGeometryTest, TextMeasuringRoundsUpWithinTheLimit) {
    const std::string text = "监控已开启请不要锁屏或退出！监控已开启请不要锁屏或退出！";
    Size fixed = calculateSizeWithText(text);
    EXPECT_LE(fixed.width, 200);
    EXPECT_GT(fixed.height, platform::Font::boldSystemFontOfSize(14).lineHeight());  // wraps to two lines

    Size rounded =
        sizeForString(text, platform::Font::systemFontOfSize(15), {120, 1000}, platform::LineBreakMode::WordWrap);
    EXPECT_EQ(rounded.width, std::ceil(rounded.width));
    EXPECT_EQ(rounded.height, std::ceil(rounded.height));
    EXPECT_LE(rounded.width, 120);
}

// A second show reuses the placeholder and brings it to the front; hiding removes it, so the next
// show builds a new one.
TEST_F(ToastGeometryTest, BlankViewCoversOnceAndGoes) {
    auto host = View::make(Rect(0, 0, 320, 400));
    showBlankViewWithMessage(*host, "暂无数据");
    ASSERT_EQ(host->subviews().size(), 1u);
    auto blank = host->subviews().front();
    EXPECT_EQ(blank->frame(), Rect(0, 0, 320, 400));
    bool messageShown = false;
    for (const auto& sub : blank->subviews()) messageShown |= sub->displayedText() == "暂无数据";
    EXPECT_TRUE(messageShown);

    auto other = View::make(Rect(0, 0, 10, 10));
    host->addSubview(other);
    showBlankViewWithMessage(*host, "again");  // the same placeholder, brought to the front
    ASSERT_EQ(host->subviews().size(), 2u);
    EXPECT_EQ(host->subviews().back(), blank);

    hideBlankView(*host);
    ASSERT_EQ(host->subviews().size(), 1u);
    EXPECT_EQ(host->subviews().front(), other);
    showBlankViewWithMessage(*host, "new");
    EXPECT_NE(host->subviews().back(), blank);
}

}  // namespace
