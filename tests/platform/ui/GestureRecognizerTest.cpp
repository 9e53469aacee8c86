/*
 * Tests tap and swipe recognisers by feeding touch phases to a hit view through
 * GestureRecognizer::deliverTouch, as the window does. The tests check both which recognisers fire
 * and what the hit view's own touch methods receive. Recorder logs each phase it gets, so a test
 * can tell whether a recogniser cancelled the view's touch or let it end. drag sends Began, evenly
 * spaced Moved steps and Ended; tap sends Began and Ended at one point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class Recorder : public View {
public:
    using View::View;
    std::vector<std::string> touches;
    void touchesBegan(const Touch&) override { touches.push_back("began"); }
    void touchesMoved(const Touch&) override { touches.push_back("moved"); }
    void touchesEnded(const Touch&) override { touches.push_back("ended"); }
    void touchesCancelled(const Touch&) override { touches.push_back("cancelled"); }
};

class GestureRecognizerTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        root = View::make(Rect(0, 0, 320, 568));
        view = View::make<Recorder>(Rect(0, 0, 320, 568));
        root->addSubview(view);
    }

    // taps sets tapCount, which a tap recogniser compares with its required number of taps.
    Touch at(Point p, int taps = 1) {
        Touch t;
        t.locationInWindow = p;
        t.tapCount = taps;
        return t;
    }

    // A touch sequence from `from` through `to`, delivered like the window does.
    void drag(View& hit, Point from, Point to, int steps = 4, int taps = 1) {
        GestureRecognizer::deliverTouch(TouchPhase::Began, hit, at(from, taps));
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing places step i at i / steps of the way: 4 steps from
            // (100, 200) to (100, 240) pass through y = 210, 220, 230 and 240.
            Point p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
            GestureRecognizer::deliverTouch(TouchPhase::Moved, hit, at(p, taps));
        }
        GestureRecognizer::deliverTouch(TouchPhase::Ended, hit, at(to, taps));
    }

    void tap(View& hit, Point p, int taps = 1) {
        GestureRecognizer::deliverTouch(TouchPhase::Began, hit, at(p, taps));
        GestureRecognizer::deliverTouch(TouchPhase::Ended, hit, at(p, taps));
    }

    std::shared_ptr<View> root;
    std::shared_ptr<Recorder> view;
};

}  // namespace

TEST_F(GestureRecognizerTest, TapRecognisesAndCancelsTheViewsTouch) {
    int taps = 0;
    Point where;
    auto recognizer = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        ++taps;
        where = r.locationInView(view.get());
        EXPECT_EQ(r.state(), GestureRecognizerStateRecognized);
    });
    view->addGestureRecognizer(recognizer);
    EXPECT_EQ(recognizer->view(), view.get());

    tap(*view, {100, 200});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(where, (Point{100, 200}));
    // The recogniser fires on the end and cancels the view's touch, so the view gets cancelled
    // instead of ended. Afterwards the recogniser is back to Possible.
    EXPECT_EQ(view->touches, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_EQ(recognizer->state(), GestureRecognizerState::Possible);

    // A touch that wanders off is no tap, and the view sees it whole.
    view->touches.clear();
    // Moving 40 points stops it from being a tap, and the recogniser stays silent.
    drag(*view, {100, 200}, {100, 240});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(view->touches.back(), "ended");

    // Without cancelling, the view gets its end too.
    view->touches.clear();
    recognizer->setCancelsTouchesInView(false);
    tap(*view, {10, 10});
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(view->touches, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(GestureRecognizerTest, RecognisersOfAncestorsSeeTheTouch) {
    int taps = 0;
    // The tap lands on child, two levels below root, yet root's recogniser fires.
    root->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    auto child = View::make<Recorder>(Rect(0, 0, 10, 10));
    view->addSubview(child);
    tap(*child, {5, 5});
    EXPECT_EQ(taps, 1);

    // Disabled recognisers stay out.
    root->gestureRecognizers().front()->setEnabled(false);
    tap(*child, {5, 5});
    EXPECT_EQ(taps, 1);

    // Two taps wanted: one tap is not enough.
    auto doubleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { taps += 10; });
    doubleTap->setNumberOfTapsRequired(2);
    view->addGestureRecognizer(doubleTap);
    // root's recogniser stays disabled from here on, so only the double tap can change the count.
    // tapCount 1 falls short of the 2 required, while tapCount 2 adds 10.
    tap(*child, {5, 5}, 1);
    EXPECT_EQ(taps, 1);
    tap(*child, {5, 5}, 2);
    EXPECT_EQ(taps, 11);

    view->removeGestureRecognizer(doubleTap.get());
    // Removal also clears the recogniser's view.
    EXPECT_EQ(doubleTap->view(), nullptr);
    tap(*child, {5, 5}, 2);
    EXPECT_EQ(taps, 11);
}

TEST_F(GestureRecognizerTest, ButtonsKeepTheirTapsUnderAnAncestorsTapRecogniser) {
    int panelTaps = 0, buttonTaps = 0;
    view->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++panelTaps; }));
    auto button = View::make<Button>(Rect(100, 100, 100, 40));
    button->addTarget([&](Control&) { ++buttonTaps; }, ControlEventTouchUpInside);
    view->addSubview(button);

    // The tap recogniser on the button's ancestor does not take the button's tap, though it takes
    // a tap on the view itself.
    tap(*button, {150, 120});
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(panelTaps, 0);
    tap(*view, {10, 10});
    EXPECT_EQ(panelTaps, 1);
}

TEST_F(GestureRecognizerTest, SwipesRecogniseTheirDirectionOnly) {
    struct Case {
        Point to;
        unsigned direction;
    };
    const Point from{160, 300};
    // Each drag goes 100 points along its axis with a 10-point sideways drift.
    const Case cases[] = {
        {{260, 310}, SwipeDirectionRight},
        {{60, 290}, SwipeDirectionLeft},
        {{170, 200}, SwipeDirectionUp},
        {{150, 400}, SwipeDirectionDown},
    };
    std::vector<unsigned> seen;
    // There is one recogniser per direction on the same view, each recording its own direction, so
    // each drag must fire exactly one of them.
    for (unsigned d : {SwipeDirectionRight, SwipeDirectionLeft, SwipeDirectionUp, SwipeDirectionDown}) {
        auto swipe = std::make_shared<SwipeGestureRecognizer>([&seen, d](GestureRecognizer&) { seen.push_back(d); });
        swipe->setDirection(d);
        view->addGestureRecognizer(swipe);
    }
    for (const auto& c : cases) {
        seen.clear();
        view->touches.clear();
        drag(*view, from, c.to);
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(seen, std::vector<unsigned>{c.direction});
        // Recognised while moving: the view's touch is cancelled, its end never comes.
        EXPECT_EQ(view->touches.back(), "cancelled");
        EXPECT_EQ(std::count(view->touches.begin(), view->touches.end(), "ended"), 0);
    }

    seen.clear();
    // A 20-point drag is too short to be a swipe. A 60 by 60 diagonal leaves neither axis
    // dominant.
    drag(*view, from, {from.x + 20, from.y});       // too short
    drag(*view, from, {from.x + 60, from.y + 60});  // no clear direction
    EXPECT_TRUE(seen.empty());
}

TEST_F(GestureRecognizerTest, SimulatedSwipeHonoursDirectionAndEnabled) {
    int swipes = 0;
    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swipes; });
    // The direction is a bit mask, so one recogniser accepts both left and up.
    swipe->setDirection(SwipeDirectionLeft | SwipeDirectionUp);
    EXPECT_TRUE(swipe->simulateSwipe(SwipeDirectionLeft));
    EXPECT_FALSE(swipe->simulateSwipe(SwipeDirectionRight));
    swipe->setEnabled(false);
    EXPECT_FALSE(swipe->simulateSwipe(SwipeDirectionUp));
    EXPECT_EQ(swipes, 1);
    // simulateSwipe fires the action but leaves the state at Possible.
    EXPECT_EQ(swipe->state(), GestureRecognizerState::Possible);
}
