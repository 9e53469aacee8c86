/*
 * Tests the View class's geometry, hierarchy, hit testing, coordinate conversion, touch
 * forwarding, associated values, storyboard configuration, display-dirty flag, tint inheritance
 * and layout. Each test builds views with View::make, changes them through setters, and checks
 * derived results such as frame, subview order or hit-test result against worked numbers.
 * RecordingView logs the move hooks and touches it receives, so the order of hook calls can be
 * compared as a list. Geometry that passes through transforms is compared with expectRect's small
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

// Fixture with no members of its own; all setup comes from the shared VelmoraTest base.
class ViewTest : public velmora::test::VelmoraTest {};

// Compares two rects edge by edge with a 1e-9 tolerance, because frames computed through a scale
// or rotation can carry floating-point error that exact equality would reject.
void expectRect(Rect actual, Rect expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Records the hooks and touches it gets.
class RecordingView : public View {
public:
    using View::View;
    // Hook and touch names in arrival order; tests clear it before the calls they check, since
    // adding the view to a superview already logs move hooks.
    std::vector<std::string> events;
    // When false, both touch overrides fall back to View's own handlers, which the touch test
    // expects to pass the touch up the superview chain.
    bool handlesTouches = true;
    // Logs "willMoveNull" when the new superview is null, so a removal can be told apart from an
    // insertion.
    void willMoveToSuperview(View* v) override { events.push_back(v ? "willMove" : "willMoveNull"); }
    // Reads superview() after the move, so a null result means the view was just removed.
    void didMoveToSuperview() override { events.push_back(superview() ? "didMove" : "didMoveNull"); }
    void touchesBegan(const Touch& t) override {
        if (!handlesTouches) return View::touchesBegan(t);
        events.push_back("began");
    }
    void touchesEnded(const Touch& t) override {
        if (!handlesTouches) return View::touchesEnded(t);
        events.push_back("ended");
    }
};

}  // namespace

TEST_F(ViewTest, FrameIsDerivedFromCenterBoundsAndTransform) {
    auto v = View::make(Rect(10, 20, 100, 50));
    // The centre is origin plus half the size, (10 + 100/2, 20 + 50/2) = (60, 45); the bounds keep
    // the size with a zero origin.
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));

    // The frame origin is the centre minus half the size: (100 - 50, 100 - 25) = (50, 75).
    v->setCenter({100, 100});
    expectRect(v->frame(), {50, 75, 100, 50});

    v->setBounds({5, 5, 40, 20});  // the centre stays, the origin of bounds does not move the frame
    // The centre stays at (100, 100), so the 40 x 20 size gives an origin of (100 - 20, 100 - 10)
    // = (80, 90).
    expectRect(v->frame(), {80, 90, 40, 20});

    v->setTransform(Transform::scale(2, 2));
    // A 2x scale about the centre doubles the frame to 80 x 40 at (100 - 40, 100 - 20) = (60, 80),
    // while the bounds keep their untransformed 40 x 20, as the next line checks.
    expectRect(v->frame(), {60, 80, 80, 40});
    EXPECT_EQ(v->bounds().size, (Size{40, 20}));

    v->setTransform(Transform::rotation(std::numbers::pi / 2));
    // A quarter turn swaps width and height, giving 20 x 40 about (100, 100), so the origin is
    // (90, 80).
    expectRect(v->frame(), {90, 80, 20, 40});

    // Setting the frame under a scale keeps the scale: the bounds take the unscaled size.
    v->setTransform(Transform::scale(2, 2));
    v->setFrame({0, 0, 100, 60});
    // The 100 x 60 frame divided by the 2x scale leaves bounds of 50 x 30, and the centre is the
    // frame's midpoint (50, 30).
    EXPECT_NEAR(v->bounds().width(), 50, 1e-9);
    EXPECT_NEAR(v->bounds().height(), 30, 1e-9);
    EXPECT_EQ(v->center(), (Point{50, 30}));
}

TEST_F(ViewTest, NegativeFrameIsStandardized) {
    auto v = View::make();
    v->setFrame({50, 10, -10, -4});
    // A width of -10 from x 50 spans x 40 to 50 and a height of -4 from y 10 spans 6 to 10, so the
    // frame is normalised to (40, 6, 10, 4).
    expectRect(v->frame(), {40, 6, 10, 4});
}

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // Superview 300 x 200 grows to 400 x 300; child at (40, 20, 200, 100).
    const Case cases[] = {
        {AutoresizingNone, {40, 20, 200, 100}},
        {AutoresizingFlexibleWidth, {40, 20, 300, 100}},
        {AutoresizingFlexibleLeftMargin, {140, 20, 200, 100}},
        {AutoresizingFlexibleHeight | AutoresizingFlexibleTopMargin,
         {40, 20 + 100.0 * 20 / 120, 200, 100 + 100.0 * 100 / 120}},
        // All four margins flexible: the size stays and the box keeps its relative place.
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin | AutoresizingFlexibleTopMargin |
             AutoresizingFlexibleBottomMargin,
         {40 + 100.0 * 40 / 100, 20 + 100.0 * 20 / 100, 200, 100}},
    };
    // Each case builds a fresh pair so masks cannot affect one another. The parent grows by 100 in
    // each direction, shared among the flexible parts in proportion to their lengths. A flexible
    // top margin (20) and height (100) split it 20/120 and 100/120: about 16.7 to the margin, 83.3
    // to the height. With all four margins flexible, left 40 and right 60 share 100, so the left
    // grows by 40 to x 80; top 20 and bottom 80 move y to 40 the same way.
    for (const auto& c : cases) {
        auto parent = View::make(Rect(0, 0, 300, 200));
        auto child = View::make(Rect(40, 20, 200, 100));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, 400, 300});
        // Labels any failure below with the mask of the case being checked.
        SCOPED_TRACE(c.mask);
        expectRect(child->frame(), c.expected);
    }

    auto parent = View::make(Rect(0, 0, 300, 200));
    auto child = View::make(Rect(0, 0, 300, 200));
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    parent->addSubview(child);
    // With autoresizing turned off on the parent, shrinking it to 100 x 100 leaves the
    // flexible-width child at 300 wide.
    parent->setAutoresizesSubviews(false);
    parent->setFrame({0, 0, 100, 100});
    EXPECT_EQ(child->frame().width(), 300);
}

TEST_F(ViewTest, HierarchyMovesAndOrdersSubviews) {
    auto a = View::make();
    auto b = View::make();
    auto child = View::make<RecordingView>();
    a->addSubview(child);
    b->addSubview(child);  // moves: leaves a first
    EXPECT_TRUE(a->subviews().empty());
    ASSERT_EQ(b->subviews().size(), 1u);
    EXPECT_EQ(child->superview(), b.get());
    // The first pair is the insert into a; the move to b first logs the removal from a, with a
    // null superview, then the insert into b.
    EXPECT_EQ(child->events,
              (std::vector<std::string>{"willMove", "didMove", "willMoveNull", "didMoveNull", "willMove", "didMove"}));

    auto x = View::make(), y = View::make(), z = View::make();
    b->addSubview(x);
    // Index 0 is the back of the stacking order; the end of the vector is the front.
    b->insertSubview(y, 0);
    b->insertSubviewAbove(z, y.get());
    // x was appended after child, y inserted at the back, and z placed just above y, giving y, z,
    // child, x.
    EXPECT_EQ(b->subviews(), (std::vector<std::shared_ptr<View>>{y, z, child, x}));
    b->bringSubviewToFront(y.get());
    b->sendSubviewToBack(x.get());
    // Bringing y to the front moves it to the end and sending x to the back moves it to the start:
    // x, z, child, y.
    EXPECT_EQ(b->subviews(), (std::vector<std::shared_ptr<View>>{x, z, child, y}));
    b->addSubview(z);  // already there: goes to the front
    EXPECT_EQ(b->subviews().back(), z);

    // A view never becomes its own ancestor.
    z->addSubview(b);
    // b is an ancestor of z, so the call is refused and both views keep their places.
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(z->subviews().empty());

    x->setTag(7);
    auto deep = View::make();
    deep->setTag(9);
    z->addSubview(deep);
    // The tag search goes below b's direct subviews: deep, tag 9, is a child of z, and an unused
    // tag gives nullptr.
    EXPECT_EQ(b->viewWithTag(7), x);
    EXPECT_EQ(b->viewWithTag(9), deep);
    EXPECT_EQ(b->viewWithTag(42), nullptr);
    EXPECT_TRUE(deep->isDescendantOf(b.get()));

    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    // After the re-add the order is x, child, y, z; removing child leaves three.
    EXPECT_EQ(b->subviews().size(), 3u);
}

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndInertViews) {
    auto root = View::make(Rect(0, 0, 320, 568));
    auto back = View::make(Rect(0, 0, 200, 200));
    auto front = View::make(Rect(50, 50, 100, 100));
    root->addSubview(back);
    root->addSubview(front);

    // Both subviews contain (60, 60); front was added later, so it lies on top and wins.
    EXPECT_EQ(root->hitTest({60, 60}), front);
    EXPECT_EQ(root->hitTest({10, 10}), back);
    // (300, 500) lies in root but in no subview, so root itself is the hit; (-1, 10) is outside
    // root and gives nullptr.
    EXPECT_EQ(root->hitTest({300, 500}), root);
    EXPECT_EQ(root->hitTest({-1, 10}), nullptr);

    struct Case {
        const char* what;
        std::function<void(View&)> change;
        bool restore;
    };
    const Case cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"nearly transparent", [](View& v) { v.setAlpha(0.005); }, false},
        {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }, false},
    };
    // Each case places a fresh view exactly over front, changes one property and expects the hit
    // to fall through to front; removing it afterwards lets every case start from the same tree.
    for (const auto& c : cases) {
        auto fresh = View::make(Rect(50, 50, 100, 100));
        root->addSubview(fresh);
        c.change(*fresh);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(root->hitTest({60, 60}), front);
        fresh->removeFromSuperview();
    }
    // 0.005 is ignored but 0.02 still takes hits, so the alpha cutoff lies between the two.
    front->setAlpha(0.02);  // still counts
    EXPECT_EQ(root->hitTest({60, 60}), front);

    // A child outside its parent's bounds cannot be hit there.
    auto outside = View::make(Rect(150, 150, 100, 100));
    front->addSubview(outside);
    // outside sits at (150, 150) in front's coordinates, which is (200, 200) to (300, 300) in
    // root; (210, 210) is past front's 50 to 150, so the search never enters front and root is the
    // hit.
    EXPECT_EQ(root->hitTest({210, 210}), root);
    // (140, 140) is inside front but before outside's start at 200 in root, so front is the hit.
    EXPECT_EQ(root->hitTest({140, 140}), front);

    // A non-interactive parent hides its children from touches.
    auto inner = View::make(Rect(0, 0, 10, 10));
    back->addSubview(inner);
    EXPECT_EQ(root->hitTest({5, 5}), inner);
    back->setUserInteractionEnabled(false);
    // With back non-interactive, inner under it is skipped too, and no other subview covers (5,
    // 5), so root is returned.
    EXPECT_EQ(root->hitTest({5, 5}), root);
}

TEST_F(ViewTest, CoordinatesFollowBoundsOriginAndTransforms) {
    auto root = View::make(Rect(0, 0, 320, 568));
    auto scroller = View::make(Rect(10, 20, 300, 400));
    // A bounds origin of (0, 100) shifts every subview up by 100 on screen, as scrolled content
    // would be.
    scroller->setBounds({0, 100, 300, 400});  // scrolled down by 100
    auto item = View::make(Rect(0, 150, 50, 50));
    root->addSubview(scroller);
    scroller->addSubview(item);

    // In root, x = 10 + 0 - 0 = 10 and y = 20 + 150 - 100 = 70; a null target and root agree
    // because root is the top of the tree.
    EXPECT_EQ(item->convertPointTo({0, 0}, nullptr), (Point{10, 70}));
    EXPECT_EQ(item->convertPointTo({0, 0}, root.get()), (Point{10, 70}));
    EXPECT_EQ(item->convertPointFrom({10, 70}, nullptr), (Point{0, 0}));
    EXPECT_EQ(root->convertPointTo({10, 70}, item.get()), (Point{0, 0}));
    expectRect(item->convertRectTo({0, 0, 50, 50}, nullptr), {10, 70, 50, 50});

    // A scaled view maps about its centre.
    item->setTransform(Transform::scale(2, 2));
    // item's centre in scroller is (25, 175); its point (0, 0) lies (-25, -25) from the centre,
    // doubled to (-50, -50), giving (-25, 125).
    Point p = item->convertPointTo({0, 0}, scroller.get());
    EXPECT_NEAR(p.x, -25, 1e-9);
    EXPECT_NEAR(p.y, 125, 1e-9);
    // Converting back undoes the scale about the same centre and recovers (0, 0).
    Point back = item->convertPointFrom(p, scroller.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // And the hit test agrees with the transformed frame.
    EXPECT_EQ(root->hitTest({10 - 20, 70 - 20}), nullptr);
    // (12, 48) lies only in the grown part of item, above its untransformed top at y 70, so this
    // hit shows the transform is applied.
    EXPECT_EQ(root->hitTest({12, 48}), item);
}

TEST_F(ViewTest, UnhandledTouchesGoUpToTheSuperview) {
    auto parent = View::make<RecordingView>(Rect(0, 0, 100, 100));
    auto middle = View::make(Rect(0, 0, 50, 50));
    auto leaf = View::make<RecordingView>(Rect(0, 0, 10, 10));
    leaf->handlesTouches = false;
    parent->addSubview(middle);
    middle->addSubview(leaf);
    // Clears the move hooks logged by addSubview so only touch events remain.
    leaf->events.clear();
    parent->events.clear();
    Touch t;
    leaf->touchesBegan(t);
    leaf->touchesEnded(t);
    // leaf falls back to View's handlers, middle is a plain View that passes the touch on as well,
    // and parent records both; leaf records nothing.
    EXPECT_EQ(parent->events, (std::vector<std::string>{"began", "ended"}));
    EXPECT_TRUE(leaf->events.empty());
}

TEST_F(ViewTest, AssociatedValuesAreKeptByKey) {
    auto v = View::make();
    auto payload = std::make_shared<int>(5);
    v->setAssociatedValue("timer", payload);
    v->setAssociatedValue("callback", std::function<void()>([] {}));
    EXPECT_EQ(std::any_cast<std::shared_ptr<int>>(v->associatedValue("timer")), payload);
    EXPECT_TRUE(v->associatedValue("callback").has_value());
    EXPECT_FALSE(v->associatedValue("missing").has_value());
    // Setting an empty value removes the key; the use_count of 1 afterwards shows the view no
    // longer holds the shared_ptr.
    v->setAssociatedValue("timer", {});
    EXPECT_FALSE(v->associatedValue("timer").has_value());
    EXPECT_EQ(payload.use_count(), 1);
}

TEST_F(ViewTest, ConfigureAppliesTheStoryboardKeys) {
    auto v = View::make();
    // One JSON object sets every key checked below; the colour string carries an alpha byte of
    // 0x80, read back as 128/255.
    v->configure(Value::fromJson(R"({"frame":[1,2,30,40],"backgroundColor":"#ff000080","alpha":0.5,"hidden":true,
        "tag":12,"cornerRadius":6,"borderWidth":1,"borderColor":[0,0,1,1],"clipsToBounds":true,
        "userInteractionEnabled":false,"exclusiveTouch":true,"autoresizingMask":["flexibleWidth","flexibleTopMargin"],
        "contentMode":"scaleAspectFit"})"));
    EXPECT_EQ(v->frame(), Rect(1, 2, 30, 40));
    ASSERT_TRUE(v->backgroundColor());
    EXPECT_FLOAT_EQ(v->backgroundColor()->red, 1.0f);
    EXPECT_NEAR(v->backgroundColor()->alpha, 128 / 255.0, 1e-6);
    EXPECT_EQ(v->alpha(), 0.5);
    EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(v->tag(), 12);
    EXPECT_EQ(v->layer().cornerRadius(), 6);
    EXPECT_EQ(v->layer().borderWidth(), 1);
    EXPECT_EQ(v->layer().borderColor(), Color::rgba(0, 0, 1, 1));
    EXPECT_TRUE(v->clipsToBounds());
    EXPECT_FALSE(v->isUserInteractionEnabled());
    EXPECT_TRUE(v->isExclusiveTouch());
    EXPECT_EQ(v->autoresizingMask(), unsigned(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin));
    EXPECT_EQ(v->contentMode(), ContentMode::ScaleAspectFit);

    // A numeric mask is taken as raw bits, 18 here, instead of a list of names.
    v->configure(Value::fromJson(R"({"autoresizingMask":18,"backgroundColor":"#12345"})"));
    EXPECT_EQ(v->autoresizingMask(), 18u);
    EXPECT_FALSE(v->backgroundColor());  // not a colour: none
}

TEST_F(ViewTest, VisualChangesMarkTheDisplayDirty) {
    auto v = View::make(Rect(0, 0, 10, 10));
    // The first call clears any flag left by creating v, so the next check starts clean.
    takeDisplayDirty();
    EXPECT_FALSE(takeDisplayDirty());
    v->setAlpha(0.5);
    // Reading the flag clears it, so the second read is false.
    EXPECT_TRUE(takeDisplayDirty());
    EXPECT_FALSE(takeDisplayDirty());
    v->addSubview(View::make());
    EXPECT_TRUE(takeDisplayDirty());
    v->setHidden(true);
    EXPECT_TRUE(takeDisplayDirty());
}

TEST_F(ViewTest, TintColorIsInherited) {
    auto parent = View::make();
    auto child = View::make();
    parent->addSubview(child);
    // With no tint set anywhere up the chain the child gets this default; once the parent sets one
    // the child inherits it, and the child's own tint overrides both.
    EXPECT_EQ(child->tintColor(), Color::rgba(0, 122.0f / 255.0f, 1));
    parent->setTintColor(Color::redColor());
    EXPECT_EQ(child->tintColor(), Color::redColor());
    child->setTintColor(Color::blackColor());
    EXPECT_EQ(child->tintColor(), Color::blackColor());
}

TEST_F(ViewTest, SizeToFitKeepsTheOriginAndLayoutRunsOnce) {
    struct Fitting : View {
        using View::View;
        // Counts layoutSubviews calls to show when layoutIfNeeded actually lays out.
        int layouts = 0;
        Size sizeThatFits(Size) const override { return {33, 44}; }
        void layoutSubviews() override { ++layouts; }
    };
    auto v = View::make<Fitting>(Rect(5, 6, 1, 1));
    v->sizeToFit();
    // sizeToFit takes the size from sizeThatFits and keeps the origin (5, 6).
    EXPECT_EQ(v->frame(), Rect(5, 6, 33, 44));
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    // A fresh view needs layout once; the second layoutIfNeeded finds nothing pending, and only
    // setNeedsLayout makes it run again.
    EXPECT_EQ(v->layouts, 1);
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
}
