/*
 * Renders view trees with Renderer and checks sampled pixels. RendererTest builds coloured views
 * on a 100 by 100 point stage, snapshots it at two pixels a point and probes points for red, clear
 * or blue. It covers corners, borders, clipping, transforms, alpha, animations, scroll offsets and
 * text. Whole-window snapshots check the 640 by 1136 size and the status bar's text colour against
 * StatusBar::styleFor. RendererSlideTest snapshots navigation transitions halfway to see whose bar
 * and status bar style show.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>

#include "platform/shell/Renderer.h"
#include "platform/shell/StatusBar.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "tests/platform/shell/ShellTestSupport.h"

using namespace platform;

namespace {

class RendererTest : public shell_test::ShellTest {
protected:
    // A transparent 100 x 100 point stage to draw test views on.
    void SetUp() override {
        ShellTest::SetUp();
        // The stage has no background, so any pixel that no view covers stays clear.
        stage = std::make_shared<View>(Rect(0, 0, 100, 100));
    }
    std::shared_ptr<View> addView(Rect frame, Color color, const std::shared_ptr<View>& parent = nullptr) {
        auto view = std::make_shared<View>(frame);
        view->setBackgroundColor(color);
        (parent ? parent : stage)->addSubview(view);
        return view;
    }
    // The pixel at a point of the stage (2 pixels a point).
    Color at(double x, double y) {
        // The first probe renders and caches the snapshot, and later probes reuse it. A change
        // made after a probe stays unseen until redraw clears the cache.
        if (!image) image = renderer.snapshotView(*stage);
        // Doubled points are truncated to pixels, so (68.5, 20) samples pixel (137, 40). A point
        // off the image fails the expectation and reads as the default Color.
        auto pixel = image->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
        EXPECT_TRUE(pixel.has_value());
        return pixel.value_or(Color{});
    }
    void redraw() { image.reset(); }
    // The tolerances absorb antialiasing and colour rounding at edges.
    static bool isRed(Color c) { return c.alpha > 0.95f && c.red > 0.95f && c.green < 0.05f && c.blue < 0.05f; }
    static bool isClear(Color c) { return c.alpha < 0.02f; }

    Renderer renderer;
    std::shared_ptr<View> stage;
    std::shared_ptr<Image> image;
};

TEST_F(RendererTest, DrawsAtTwoPixelsAPointWithRoundedCorners) {
    auto red = addView(Rect(0, 0, 100, 100), Color::redColor());
    // With radius 30 on a 100-point square, (1, 1) and (99, 99) fall in cut corners.
    red->layer().setCornerRadius(30);
    image = renderer.snapshotView(*stage);
    EXPECT_EQ(image->pixelWidth(), 200);
    EXPECT_EQ(image->pixelHeight(), 200);
    EXPECT_TRUE(isRed(at(50, 50)));
    EXPECT_TRUE(isRed(at(50, 1)));  // the middle of an edge is inside
    EXPECT_TRUE(isClear(at(1, 1)));
    EXPECT_TRUE(isClear(at(99, 99)));
}

TEST_F(RendererTest, BordersAndClippingFollowTheCornerRadius) {
    auto box = addView(Rect(10, 10, 60, 60), Color::whiteColor());
    box->layer().setBorderWidth(3);
    box->layer().setBorderColor(Color::redColor());
    // The box spans 10..70 with a 3-point border at 10..13 and 67..70. The subview at (40, 40)
    // inside it spans 50..110 on the stage.
    auto overflowing = addView(Rect(40, 40, 60, 60), Color::rgba(0, 0, 1), box);
    EXPECT_TRUE(isRed(at(11, 40)));    // the border, above the content
    EXPECT_TRUE(isRed(at(68.5, 20)));  // the border, above the subview
    EXPECT_EQ(at(30, 30).blue, 1.0f);  // white inside
    EXPECT_EQ(at(90, 90).blue, 1.0f);  // unclipped: the subview shows outside its superview
    box->setClipsToBounds(true);
    // With radius 20 the box's corner arc is centred at (50, 50). (68, 68) is about 25.5 points
    // from it, outside the arc. (60, 60) is about 14.1, inside and blue from the subview.
    box->layer().setCornerRadius(20);
    redraw();
    EXPECT_TRUE(isClear(at(90, 90)));
    EXPECT_TRUE(isClear(at(68, 68)));  // cut by the rounded corner
    EXPECT_EQ(at(60, 60).blue, 1.0f);
}

TEST_F(RendererTest, ScaleAndRotationTurnAboutTheCentre) {
    auto bar = addView(Rect(30, 45, 40, 10), Color::redColor());  // centre (50, 50)
    EXPECT_TRUE(isRed(at(35, 50)));
    EXPECT_TRUE(isClear(at(50, 35)));
    // A quarter turn about (50, 50) makes the 40 by 10 bar vertical, spanning y 30..70 at x
    // 45..55.
    bar->setTransform(Transform::rotation(M_PI / 2));
    redraw();
    EXPECT_TRUE(isClear(at(35, 50)));
    EXPECT_TRUE(isRed(at(50, 35)));
    EXPECT_TRUE(isRed(at(50, 65)));
    // Scaling x by 2 about the centre stretches the bar to x 10..90 and keeps y 45..55.
    bar->setTransform(Transform::scale(2, 1));
    redraw();
    EXPECT_TRUE(isRed(at(15, 50)));
    EXPECT_TRUE(isRed(at(85, 50)));
    EXPECT_TRUE(isClear(at(50, 43)));
    // A scale of zero covers nothing and does not spoil what is drawn after it.
    bar->setTransform(Transform::scale(0, 0));
    // This view is added after the zero-scale bar, so it is drawn after it.
    addView(Rect(0, 90, 10, 10), Color::redColor());
    redraw();
    EXPECT_TRUE(isClear(at(50, 50)));
    EXPECT_TRUE(isRed(at(5, 95)));
}

TEST_F(RendererTest, AlphaAppliesToAViewAndItsSubviewsAsOne) {
    auto parent = addView(Rect(0, 0, 100, 100), Color::redColor());
    addView(Rect(0, 0, 50, 100), Color::redColor(), parent);
    // Drawn as one group at 0.5, the overlap stays 0.5. Drawing the two reds at 0.5 separately
    // would give 0.5 + 0.5 × 0.5 = 0.75 there.
    parent->setAlpha(0.5);
    Color overlap = at(25, 50), single = at(75, 50);
    EXPECT_NEAR(overlap.alpha, 0.5, 0.01);
    EXPECT_NEAR(single.alpha, 0.5, 0.01);
    // Background colours carry their own alpha.
    parent->setAlpha(1);
    parent->setBackgroundColor(Color::rgba(0, 0, 1, 0.25f));
    redraw();
    EXPECT_NEAR(at(75, 50).alpha, 0.25, 0.01);
}

TEST_F(RendererTest, HiddenAndFullyTransparentViewsAreSkipped) {
    auto hidden = addView(Rect(0, 0, 50, 50), Color::redColor());
    addView(Rect(0, 0, 10, 10), Color::redColor(), hidden);
    // Hiding the parent also hides its subview at (5, 5), and alpha 0 hides the view probed at
    // (75, 75).
    hidden->setHidden(true);
    auto transparent = addView(Rect(50, 50, 50, 50), Color::redColor());
    transparent->setAlpha(0);
    EXPECT_TRUE(isClear(at(5, 5)));
    EXPECT_TRUE(isClear(at(25, 25)));
    EXPECT_TRUE(isClear(at(75, 75)));
}

TEST_F(RendererTest, RunningAnimationsDrawTheirPresentationValues) {
    auto view = addView(Rect(0, 0, 20, 20), Color::redColor());
    // The centre starts at (10, 10) and alpha at 1. (90, 90) is clear halfway, so drawing follows
    // the running animation, not the values set in the block.
    View::animate(1.0, 0, AnimationOptionCurveLinear, [&] {
        view->setCenter({90, 90});
        view->setAlpha(0.2);
    });
    advance(0.5);
    // Half way: centre (50, 50), alpha 0.6.
    Color middle = at(50, 50);
    EXPECT_NEAR(middle.alpha, 0.6, 0.02);
    EXPECT_TRUE(isClear(at(90, 90)));
    EXPECT_TRUE(isClear(at(10, 10)));
    // 0.5 + 0.6 passes the duration of 1, so the end centre and alpha are drawn.
    advance(0.6);
    redraw();
    EXPECT_NEAR(at(90, 90).alpha, 0.2, 0.02);
}

TEST_F(RendererTest, AKeyedLayerRotationTurnsTheView) {
    auto bar = addView(Rect(30, 45, 40, 10), Color::redColor());
    LayerAnimation spin;
    spin.keyPath = "transform.rotation";
    spin.fromValue = 0;
    spin.toValue = 2 * M_PI;
    spin.duration = 1.2;
    // HUGE_VAL repeats without end. 0.3 of 1.2 is a quarter of 2π, the π/2 that makes the bar
    // vertical.
    spin.repeatCount = HUGE_VAL;
    bar->layer().addAnimation(spin, "Spin");
    advance(0.3);  // a quarter turn
    EXPECT_TRUE(isRed(at(50, 35)));
    EXPECT_TRUE(isClear(at(35, 50)));
    // Once the animation is removed, the bar draws with its own unrotated transform again.
    bar->layer().removeAnimationForKey("Spin");
    redraw();
    EXPECT_TRUE(isRed(at(35, 50)));
}

TEST_F(RendererTest, ScrollViewsShowTheirContentAtTheOffset) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
    scroll->setContentSize({100, 300});
    stage->addSubview(scroll);
    // The child lies at content y 150..170. At offset 0 point 60 shows nothing; at offset 100 the
    // child sits at 50..70 on screen.
    addView(Rect(0, 150, 100, 20), Color::redColor(), scroll);
    EXPECT_TRUE(isClear(at(50, 60)));
    scroll->setContentOffset({0, 100});
    redraw();
    EXPECT_TRUE(isRed(at(50, 60)));
}

TEST_F(RendererTest, ALabelWithChineseTextDrawsDarkPixels) {
    auto label = std::make_shared<Label>(Rect(0, 30, 100, 40));
    label->setBackgroundColor(Color::whiteColor());
    label->setText("开始监控");
    label->setFont(Font::systemFontOfSize(20));
    stage->addSubview(label);
    image = renderer.snapshotView(*stage);
    int dark = 0;
    // The label covers points 30..70, pixel rows 60..140, across all 200 columns. More than 200
    // near-black pixels there means the glyphs were drawn.
    for (int y = 60; y < 140; ++y) {
        for (int x = 0; x < 200; ++x) {
            Color c = *image->pixelAt(x, y);
            if (c.alpha > 0.9f && c.red < 0.3f && c.green < 0.3f && c.blue < 0.3f) ++dark;
        }
    }
    EXPECT_GT(dark, 200);
    EXPECT_TRUE(isClear(at(50, 10)));
}

class LightScreen : public ViewController {
public:
    // The only change from a plain ViewController: this screen asks for light status bar text.
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
};

TEST_F(RendererTest, TheScreenIs640By1136WithTheStatusBarInTheRequestedStyle) {
    // Grey 0.5 is neither dark (red < 0.1) nor white (red > 0.9), so the counts in the 40-pixel
    // strip measure only the status bar's text.
    screen()->setBackgroundColor(Color::rgba(0.5f, 0.5f, 0.5f));
    auto countStatusBarPixels = [&](bool white) {
        // Each count takes a fresh snapshot of the whole window.
        auto shot = renderer.snapshotScreen(*window);
        EXPECT_EQ(shot->pixelWidth(), 640);
        EXPECT_EQ(shot->pixelHeight(), 1136);
        int n = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 640; ++x) {
                Color c = *shot->pixelAt(x, y);
                if (white ? c.red > 0.9f : c.red < 0.1f) ++n;
            }
        }
        return n;
    };
    // With the default root the text is dark and none of it is white.
    EXPECT_GT(countStatusBarPixels(false), 100);
    EXPECT_EQ(countStatusBarPixels(true), 0);
    auto light = std::make_shared<LightScreen>();
    light->view()->setBackgroundColor(Color::rgba(0.5f, 0.5f, 0.5f));
    window->setRootViewController(light);
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);
    EXPECT_GT(countStatusBarPixels(true), 100);
    EXPECT_EQ(countStatusBarPixels(false), 0);
    // Inside a navigation controller the bar decides: dark text over its light bar.
    auto inside = std::make_shared<LightScreen>();
    inside->view()->setBackgroundColor(Color::rgba(0.5f, 0.5f, 0.5f));
    auto navigation = std::make_shared<NavigationController>(inside);
    window->setRootViewController(navigation);
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default);
    // With the bar hidden the screen inside covers the top and chooses: light text.
    navigation->setNavigationBarHidden(true);
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);
    EXPECT_GT(countStatusBarPixels(true), 100);
    EXPECT_EQ(countStatusBarPixels(false), 0);
}

// The custom background's mask: the screen's width, 94.5 points from the top.
class BackgroundMask : public ImageCropViewControllerDataSource {
public:
    // The rectangle is 409 points tall, so it ends at 94.5 + 409 = 503.5 and leaves margins above
    // and below on the 568-point screen.
    Rect customMaskRect(ImageCropViewController&) override { return {0, 94.5, 320, 409}; }
    BezierPath customMaskPath(ImageCropViewController&) override { return BezierPath(); }
};

// The crop screen covers the whole screen, its picture between black margins: the status bar's
// text over it is light, and dark again once the screen is gone.
TEST_F(RendererTest, TheCropScreenHasALightStatusBarOverItsBlackMargins) {
    // A 200 by 100 picture in a mid green (red 0.2, green 0.6), the colour the dark count below
    // looks for.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.2);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto picture = Image::fromSurface(surface);
    cairo_surface_destroy(surface);

    auto below = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(below);
    window->setRootViewController(navigation);
    auto crop = std::make_shared<ImageCropViewController>(picture, ImageCropMode::Custom);
    auto mask = std::make_shared<BackgroundMask>();
    crop->setDataSource(mask);
    // The crop screen asks for light text before it is pushed. Pushing it hides the navigation
    // bar, so the window's style follows it.
    EXPECT_EQ(crop->preferredStatusBarStyle(), StatusBarStyle::LightContent);
    navigation->pushViewController(crop, false);
    ASSERT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);

    // Light text and no dark text in the status bar's strip, over the black top margin.
    auto shot = renderer.snapshotScreen(*window);
    // light counts near-white text, black counts the margin, and dark counts the picture's green.
    int light = 0, dark = 0, black = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 640; ++x) {
            Color c = *shot->pixelAt(x, y);
            if (c.red > 0.9f && c.green > 0.9f && c.blue > 0.9f) ++light;
            if (c.red < 0.05f && c.green < 0.05f && c.blue < 0.05f) ++black;
            if (c.red < 0.3f && c.green > 0.5f) ++dark;  // the picture would show here
        }
    }
    // 640 × 30 = 19,200 of the strip's 25,600 pixels must be black.
    EXPECT_GT(black, 640 * 30) << "the margin is black";
    EXPECT_GT(light, 100) << "the time and the battery are drawn light";
    EXPECT_EQ(dark, 0);

    // Popping without animation brings back the bar and the default style at once.
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default);
}

// While a screen slides in or out, the screen behind it keeps its navigation bar and its status
// bar; the sliding screen goes over a bar it has none of, and brings a bar only it has.
class RendererSlideTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // A 20 by 20 picture; the probes look only at the bars and the crop screen's black margin,
        // never at the picture.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
        picture = Image::fromSurface(surface);
        cairo_surface_destroy(surface);
    }
    // A screen whose content is green, under a bar of a blue that nothing else has.
    std::shared_ptr<NavigationController> showStack(const std::shared_ptr<ViewController>& root) {
        root->view()->setBackgroundColor(Color::rgba(0, 1, 0));
        auto navigation = std::make_shared<NavigationController>(root);
        // Pure blue is used by no other view here, so blue at the bar's place can only be the bar.
        navigation->navigationBar()->setBarTintColor(Color::rgba(0, 0, 1));
        window->setRootViewController(navigation);
        return navigation;
    }
    // Halfway through a slide: the sliding screen's edge is far from both probes.
    void halfway() {
        // Half of ViewController::kTransitionDuration puts the slide midway.
        advance(ViewController::kTransitionDuration / 2);
        shot = renderer.snapshotScreen(*window);
    }
    // The colour under the bar's place (40 points down), at a point from the left.
    Color barPlaceAt(double x) { return shot->pixelAt(static_cast<int>(x * 2), 80).value_or(Color{}); }
    // The probes sit at pixel row 80, 40 points down, at x = 10 and x = 310 near the two edges of
    // the 320-point screen.
    static bool isBlue(Color c) { return c.blue > 0.95f && c.red < 0.05f && c.green < 0.05f; }
    static bool isGreen(Color c) { return c.green > 0.95f && c.red < 0.05f && c.blue < 0.05f; }
    static bool isBlack(Color c) { return c.red < 0.05f && c.green < 0.05f && c.blue < 0.05f; }

    std::shared_ptr<Image> picture;
    std::shared_ptr<Image> shot;
};

TEST_F(RendererSlideTest, TheCropScreenSlidesOverTheBarOfTheScreenBehindBothWays) {
    auto navigation = showStack(std::make_shared<ViewController>());
    auto crop = std::make_shared<ImageCropViewController>(picture, ImageCropMode::Custom);
    auto mask = std::make_shared<BackgroundMask>();  // black from the top to 94.5 points down
    crop->setDataSource(mask);
    navigation->pushViewController(crop, true);
    // Halfway, x = 10 still shows the screen behind and x = 310 already shows the crop screen
    // coming in.
    halfway();
    EXPECT_TRUE(isBlue(barPlaceAt(10))) << "the bar of the screen behind";
    EXPECT_TRUE(isBlack(barPlaceAt(310))) << "the crop screen over it";
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default) << "the status bar of the screen behind";
    // A full duration more ends the push: the bar is hidden and the left side shows the crop
    // screen's black margin.
    advance(ViewController::kTransitionDuration);
    shot = renderer.snapshotScreen(*window);
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    EXPECT_TRUE(isBlack(barPlaceAt(10)));
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);

    navigation->popViewControllerAnimated(true);
    halfway();
    EXPECT_TRUE(isBlue(barPlaceAt(10))) << "the bar of the screen shown again";
    EXPECT_TRUE(isBlack(barPlaceAt(310))) << "the crop screen leaving over it";
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default);
    advance(ViewController::kTransitionDuration);
    shot = renderer.snapshotScreen(*window);
    EXPECT_FALSE(navigation->navigationBar()->isHidden());
    EXPECT_TRUE(isBlue(barPlaceAt(310)));
    // The bar must be the navigation view's last subview again, drawn above the restored content.
    EXPECT_EQ(navigation->view()->subviews().back(), navigation->navigationBar()) << "the bar on top again";
}

// The other way round: the screen behind has no bar, the sliding one has.
class BarlessScreen : public LightScreen {
public:
    // The bar is hidden whenever this screen appears and shown when it disappears, so its
    // visibility follows whether this screen is on top.
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        navigationController()->setNavigationBarHidden(true);
    }
    void viewWillDisappear(bool animated) override {
        ViewController::viewWillDisappear(animated);
        navigationController()->setNavigationBarHidden(false);
    }
};

TEST_F(RendererSlideTest, ABarOnlyTheSlidingScreenHasSlidesWithIt) {
    auto barless = std::make_shared<BarlessScreen>();
    auto navigation = showStack(barless);
    ASSERT_TRUE(navigation->navigationBar()->isHidden());
    auto pushed = std::make_shared<ViewController>();
    pushed->view()->setBackgroundColor(Color::whiteColor());
    navigation->pushViewController(pushed, true);
    // Halfway through the push, the left side is still the barless green screen up to its top,
    // while the bar shows only at x = 310 over the pushed screen.
    halfway();
    EXPECT_TRUE(isGreen(barPlaceAt(10))) << "the screen behind, barless to its top";
    EXPECT_TRUE(isBlue(barPlaceAt(310))) << "the bar, with the screen pushed";
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);
    advance(ViewController::kTransitionDuration);
    shot = renderer.snapshotScreen(*window);
    EXPECT_TRUE(isBlue(barPlaceAt(10)));
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default);

    navigation->popViewControllerAnimated(true);
    // On the pop the bar leaves with the white screen, and the barless screen behind keeps its
    // light style throughout.
    halfway();
    EXPECT_TRUE(isGreen(barPlaceAt(10)));
    EXPECT_TRUE(isBlue(barPlaceAt(310))) << "the bar leaves with its screen";
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);
    advance(ViewController::kTransitionDuration);
    shot = renderer.snapshotScreen(*window);
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    EXPECT_TRUE(isGreen(barPlaceAt(310)));
}

TEST_F(RendererSlideTest, AScreenPresentedLeavesTheStatusBarToTheOneBehindUntilItIsUp) {
    auto navigation = showStack(std::make_shared<ViewController>());
    auto light = std::make_shared<LightScreen>();
    // Presenting leaves the navigation stack alone. Halfway, the presented screen has not yet
    // taken the status bar, and the bar behind still shows.
    navigation->presentViewController(light, true);
    halfway();
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default);
    EXPECT_TRUE(isBlue(barPlaceAt(10)));
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::LightContent);
    // Dismissal hands the style back at once, before any time passes; the last advance runs the
    // dismissal to its end.
    navigation->dismissViewControllerAnimated(true);
    EXPECT_EQ(StatusBar::styleFor(*window), StatusBarStyle::Default) << "the screen shown again";
    advance(ViewController::kTransitionDuration);
}

}  // namespace
