/*
 * Tests the view animation engine under a manual clock, where advance(t) moves time forward and
 * runs whatever work is due, so presentation values can be checked at exact moments. Inside a
 * View::animate block the model property takes its new value at once, while the presentation
 * getters interpolate along the chosen curve. Completions are captured by record into an
 * optional<bool>: empty means not yet called, true means finished, and false means cut short. The
 * tests cover curves, delays, interruption, beginning from the current state, grouped and nested
 * blocks, hit testing during animation, repeats, view lifetime, and keyed layer animations
 * evaluated by Animator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class AnimationTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        // With the manual clock, time moves only through advance, so every interpolated value
        // below is exact.
        useManualClock();
    }

    // Records the completion's argument.
    std::function<void(bool)> record(std::optional<bool>& into) {
        // Captures the optional by reference, so it must outlive the animation; each test declares
        // its optionals in the test body, which lasts through every advance.
        return [&into](bool finished) { into = finished; };
    }
};

}  // namespace

TEST_F(AnimationTest, ModelChangesAtOncePresentationFollowsTheClock) {
    auto v = View::make(Rect(0, 0, 100, 100));
    v->setAlpha(0);
    // A linear 1 s animation from 0 to 1: after 0.25 s the presentation is 0.25, and after a
    // further 0.5 s it is 0.75.
    View::animate(1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(1); });
    EXPECT_EQ(v->alpha(), 1);
    EXPECT_EQ(v->presentationAlpha(), 0);
    advance(0.25);
    EXPECT_NEAR(v->presentationAlpha(), 0.25, 1e-9);
    advance(0.5);
    EXPECT_NEAR(v->presentationAlpha(), 0.75, 1e-9);
    advance(0.25);
    EXPECT_EQ(v->presentationAlpha(), 1);
    // At exactly the end, the presentation equals the model and no animation is left on the view.
    EXPECT_FALSE(v->hasRunningAnimations());
}

TEST_F(AnimationTest, CurvesShapeTheProgress) {
    // Symmetric curves pass the middle at half; ease-in lags and ease-out leads.
    EXPECT_NEAR(Animator::curveValue(AnimationOptionCurveEaseInOut, 0.5), 0.5, 1e-6);
    // Ease-in-out starts slowly, so at a quarter of the time it has covered less than a quarter of
    // the way.
    EXPECT_LT(Animator::curveValue(AnimationOptionCurveEaseInOut, 0.25), 0.25);
    EXPECT_LT(Animator::curveValue(AnimationOptionCurveEaseIn, 0.5), 0.5);
    EXPECT_GT(Animator::curveValue(AnimationOptionCurveEaseOut, 0.5), 0.5);
    EXPECT_EQ(Animator::curveValue(AnimationOptionCurveLinear, 0.3), 0.3);
    for (unsigned curve : {AnimationOptionCurveEaseInOut, AnimationOptionCurveEaseIn, AnimationOptionCurveEaseOut}) {
        EXPECT_NEAR(Animator::curveValue(curve, 0), 0, 1e-9);
        EXPECT_NEAR(Animator::curveValue(curve, 1), 1, 1e-9);
    }

    auto v = View::make(Rect(0, 0, 100, 100));
    // The centre moves from 50 to 150 over 2 s. At 1 s the symmetric curve is at half, giving 100.
    // At 1.5 s a linear curve would give 125, but ease-out is ahead there, so the value is above
    // 125.
    View::animate(2.0, [&] { v->setCenter({150, 50}); });  // default curve: ease in, ease out
    advance(1.0);
    EXPECT_NEAR(v->presentationCenter().x, 100, 1e-6);
    advance(0.5);
    EXPECT_GT(v->presentationCenter().x, 125);
}

TEST_F(AnimationTest, FrameAndTransformAnimateTogether) {
    auto v = View::make(Rect(0, 0, 100, 100));
    View::animate(1.0, 0, AnimationOptionCurveLinear, [&] {
        // At half time, linear: the centre moves from 50 to 200, reaching 125; the width moves
        // from 100 to 200, reaching 150; and the scale moves from 1 to 3, reaching 2. The
        // presented frame is therefore 300 wide. The background fades from none to white, reaching
        // alpha 0.5.
        v->setFrame({100, 0, 200, 100});
        v->setTransform(Transform::scale(3, 3));
        v->setBackgroundColor(Color::whiteColor());
    });
    advance(0.5);
    Rect f = v->presentationFrame();
    // Centre 125, width 150, scale 2.
    EXPECT_NEAR(f.midX(), 125, 1e-9);
    EXPECT_NEAR(f.width(), 300, 1e-9);
    ASSERT_TRUE(v->presentationBackgroundColor());
    EXPECT_NEAR(v->presentationBackgroundColor()->alpha, 0.5, 1e-6);
    // The model frame already includes the final transform: 200 by 100 bounds scaled by 3 about
    // centre (200, 50) give 600 by 300 at origin (-100, -100).
    EXPECT_EQ(v->frame(), Rect(-100, -100, 600, 300));
}

TEST_F(AnimationTest, CompletionRunsAfterDelayPlusDurationWithFinished) {
    auto v = View::make(Rect(0, 0, 10, 10));
    std::optional<bool> finished;
    View::animate(
        1.0, 0.5, AnimationOptionCurveLinear, [&] { v->setAlpha(0); }, record(finished));
    advance(0.25);
    EXPECT_EQ(v->presentationAlpha(), 1);  // still waiting for the delay
    advance(0.75);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    advance(0.49);
    EXPECT_FALSE(finished);
    advance(0.01);
    EXPECT_EQ(finished, true);
}

TEST_F(AnimationTest, CompletionRunsWhileTheLoopTracks) {
    auto v = View::make(Rect(0, 0, 10, 10));
    std::optional<bool> finished;
    // In tracking mode the completion is still delivered on time.
    RunLoop::main().setMode(RunLoopMode::Tracking);
    View::animate(
        0.3, [&] { v->setAlpha(0); }, record(finished));
    advance(0.3);
    EXPECT_EQ(finished, true);
}

TEST_F(AnimationTest, ZeroDurationAndEmptyBlocksCompleteOnTheNextPass) {
    auto v = View::make(Rect(0, 0, 10, 10));
    std::optional<bool> zero, empty;
    // A zero duration sets model and presentation at once, and an empty block changes nothing.
    // Both still wait for the next pass, which advance(0) provides, and then report true.
    View::animate(
        0, [&] { v->setAlpha(0.3); }, record(zero));
    View::animate(
        1.0, [] {}, record(empty));
    EXPECT_EQ(v->alpha(), 0.3);
    EXPECT_EQ(v->presentationAlpha(), 0.3);
    EXPECT_FALSE(zero);
    EXPECT_FALSE(empty);
    advance(0);
    EXPECT_EQ(zero, true);
    EXPECT_EQ(empty, true);
}

TEST_F(AnimationTest, InterruptionEndsTheEarlierAnimationUnfinished) {
    auto v = View::make(Rect(0, 0, 100, 100));
    v->setAlpha(0);
    std::optional<bool> first, second, other;
    View::animate(
        1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(1); }, record(first));
    // A second, independent animation on the centre, used to show that interrupting alpha leaves
    // it alone.
    View::animate(
        1.0, 0, AnimationOptionCurveLinear,
        [&] {
            v->setCenter({0, 0});
        },
        record(other));
    advance(0.5);
    // Without starting from the current state, the new one starts from the model value.
    View::animate(
        1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(0); }, record(second));
    EXPECT_EQ(v->presentationAlpha(), 1);
    EXPECT_FALSE(first);
    advance(0);
    EXPECT_EQ(first, false);
    advance(0.5);
    EXPECT_EQ(other, true);  // another property is not touched
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    advance(0.5);
    EXPECT_EQ(second, true);
    EXPECT_EQ(first, false);
}

TEST_F(AnimationTest, BeginFromCurrentStateStartsWhereThePresentationIs) {
    auto v = View::make(Rect(0, 0, 100, 100));
    std::optional<bool> first, second;
    View::animate(
        1.0, 0, AnimationOptionCurveLinear,
        [&] {
            v->setCenter({150, 50});
        },
        record(first));
    advance(0.4);
    // From 50 to 150 linearly over 1 s, 0.4 s gives 90.
    EXPECT_NEAR(v->presentationCenter().x, 90, 1e-9);
    View::animate(
        1.0, 0, AnimationOptionCurveLinear | AnimationOptionBeginFromCurrentState,
        [&] {
            v->setCenter({0, 50});
        },
        record(second));
    EXPECT_NEAR(v->presentationCenter().x, 90, 1e-9);
    advance(0.5);
    EXPECT_EQ(first, false);
    EXPECT_NEAR(v->presentationCenter().x, 45, 1e-9);
    advance(0.5);
    EXPECT_EQ(second, true);
    EXPECT_EQ(v->presentationCenter().x, 0);
}

TEST_F(AnimationTest, GroupFinishesOnlyWhenAllItsAnimationsDid) {
    auto v = View::make(Rect(0, 0, 100, 100));
    std::optional<bool> group;
    // Both changes in one block share one completion, which waits for each animation. Interrupting
    // alpha means the group reports false, once the centre also ends at 1 s.
    View::animate(
        1.0,
        [&] {
            v->setAlpha(0.5);
            v->setCenter({10, 10});
        },
        record(group));
    advance(0.2);
    View::animate(1.0, [&] { v->setAlpha(0); });  // interrupts one of the two
    advance(0);
    EXPECT_FALSE(group);  // the centre still runs
    advance(0.8);
    EXPECT_EQ(group, false);
}

TEST_F(AnimationTest, RemoveAllAnimationsEndsThemUnfinished) {
    auto v = View::make(Rect(0, 0, 100, 100));
    std::optional<bool> finished;
    View::animate(
        1.0, [&] { v->setAlpha(0); }, record(finished));
    advance(0.5);
    EXPECT_TRUE(v->hasRunningAnimations());
    // Removal snaps the presentation to the model value 0 and ends the animation unfinished. That
    // completion arrives on the next pass and is never repeated.
    v->removeAllAnimations();
    EXPECT_FALSE(v->hasRunningAnimations());
    EXPECT_EQ(v->presentationAlpha(), 0);
    advance(0);
    EXPECT_EQ(finished, false);
    advance(1.0);
    EXPECT_EQ(finished, false);  // and never again
}

TEST_F(AnimationTest, NestedBlocksKeepTheirOwnTiming) {
    auto v = View::make(Rect(0, 0, 100, 100));
    std::optional<bool> outer, inner;
    // The nested call keeps its own 2 s duration, so at 1 s only the outer block is done and the
    // centre is halfway from 50 to 150, giving 100.
    View::animate(
        1.0, 0, AnimationOptionCurveLinear,
        [&] {
            v->setAlpha(0);
            View::animate(
                2.0, 0, AnimationOptionCurveLinear,
                [&] {
                    v->setCenter({150, 50});
                },
                record(inner));
        },
        record(outer));
    advance(1.0);
    EXPECT_EQ(outer, true);
    EXPECT_FALSE(inner);
    EXPECT_NEAR(v->presentationCenter().x, 100, 1e-9);
    advance(1.0);
    EXPECT_EQ(inner, true);
}

TEST_F(AnimationTest, TouchesPassOnlyWhenTheAnimationAllowsThem) {
    auto root = View::make(Rect(0, 0, 320, 568));
    auto box = View::make(Rect(0, 0, 100, 100));
    root->addSubview(box);
    // Without AllowUserInteraction, hit testing skips the animating box and returns the root; once
    // the animation ends, the box is hit again. With the option, the box is hit during the
    // animation.
    View::animate(0.2, [&] { box->setAlpha(0.5); });
    EXPECT_EQ(root->hitTest({10, 10}), root);
    advance(0.2);
    EXPECT_EQ(root->hitTest({10, 10}), box);

    View::animate(0.2, 0, AnimationOptionAllowUserInteraction, [&] { box->setAlpha(1); });
    EXPECT_EQ(root->hitTest({10, 10}), box);
}

TEST_F(AnimationTest, RepeatingAutoreverseGoesBackAndForthUntilRemoved) {
    auto v = View::make(Rect(0, 0, 100, 100));
    std::optional<bool> finished;
    // Each cycle runs alpha linearly from 1 to 0 and back over 1 s each way. At 0.5 s it is 0.5;
    // at 1.5 s it is halfway back, giving 0.5; at 1.75 s it is 0.75. It never completes on its
    // own, only false on removal.
    View::animate(
        1.0, 0, AnimationOptionRepeat | AnimationOptionAutoreverse | AnimationOptionCurveLinear,
        [&] { v->setAlpha(0); }, record(finished));
    advance(0.5);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    advance(1.0);  // on the way back
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    advance(0.25);
    EXPECT_NEAR(v->presentationAlpha(), 0.75, 1e-9);
    advance(10);
    EXPECT_FALSE(finished);
    v->removeAllAnimations();
    advance(0);
    EXPECT_EQ(finished, false);
}

TEST_F(AnimationTest, AnimatedViewLivesUntilItsCompletion) {
    std::weak_ptr<View> weak;
    std::optional<bool> finished;
    {
        auto v = View::make(Rect(0, 0, 10, 10));
        weak = v;
        // The block runs during the call to animate, while v is still in scope. Afterwards the
        // animation alone keeps the view alive, and it releases the view once the completion has
        // run.
        View::animate(
            0.5, [&] { v->setAlpha(0); }, record(finished));
    }
    EXPECT_FALSE(weak.expired());
    advance(0.5);
    EXPECT_EQ(finished, true);
    EXPECT_TRUE(weak.expired());
}

TEST_F(AnimationTest, LayerRotationIsDrawnFromItsKeyedAnimation) {
    auto v = View::make(Rect(0, 0, 30, 30));
    LayerAnimation spin;
    spin.keyPath = "transform.rotation.z";
    spin.fromValue = 0;
    spin.toValue = 2 * std::numbers::pi;
    spin.duration = 1.2;
    spin.repeatCount = HUGE_VAL;
    v->layer().addAnimation(spin, "Spin");
    ASSERT_NE(v->layer().animationForKey("Spin"), nullptr);
    // An added animation's beginTime is set to the clock's current time.
    EXPECT_EQ(v->layer().animationForKey("Spin")->beginTime, RunLoop::main().now());
    EXPECT_TRUE(Animator::shared().isAnimating());

    // 0.3 s of a 1.2 s period is a quarter of 2π, that is π/2, whose rotation matrix has a = cos =
    // 0 and b = sin = 1.
    advance(0.3);  // a quarter turn
    Transform t = v->presentationTransform();
    EXPECT_NEAR(t.a, 0, 1e-9);
    EXPECT_NEAR(t.b, 1, 1e-9);
    // An infinite repeat count means 100 periods later the angle is again π/2.
    advance(1.2 * 100);
    EXPECT_NEAR(v->presentationTransform().b, 1, 1e-6);
    EXPECT_TRUE(v->transform().isIdentity());  // the model is untouched

    // Removing the only keyed animation restores the identity presentation and leaves the shared
    // animator idle.
    v->layer().removeAnimationForKey("Spin");
    EXPECT_EQ(v->layer().animationForKey("Spin"), nullptr);
    EXPECT_TRUE(v->presentationTransform().isIdentity());
    EXPECT_FALSE(Animator::shared().isAnimating());

    // A finite, cumulative rotation ends after its repeats.
    EXPECT_NEAR(*Animator::layerAnimationValue({.keyPath = "",
                                                .fromValue = 0,
                                                .toValue = -1,
                                                .duration = 0.5,
                                                .repeatCount = 2,
                                                .beginTime = 0,
                                                .cumulative = true},
                                               0.75),
                -1.5, 1e-9);
    // Cumulative repeats add each cycle's end value: at 0.75 s the second cycle is halfway, so -1
    // plus -0.5 gives -1.5. At 1.0 s both 0.5 s cycles are over, and no value is returned.
    EXPECT_FALSE(Animator::layerAnimationValue({.keyPath = "",
                                                .fromValue = 0,
                                                .toValue = -1,
                                                .duration = 0.5,
                                                .repeatCount = 2,
                                                .beginTime = 0,
                                                .cumulative = true},
                                               1.0));
}
