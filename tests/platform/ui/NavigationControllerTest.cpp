/*
 * Tests NavigationController stacks, its navigation bar and modal presentation through
 * RecordingController, which appends "name:callback" entries to one shared journal. The fixture
 * gives the same journal to every controller it makes, so take() returns the interleaved order of
 * all appearance callbacks since the previous take() and clears it. Tests usually show the window
 * and discard the load entries with take(). Then they act and step the fixture's clock with
 * advance(), so that animated transitions finish and their did-callbacks arrive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;
using controller_test::RecordingController;

namespace {

using Journal = std::vector<std::string>;

class NavigationControllerTest : public controller_test::ControllerTest {
protected:
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, journal);
    }
    // The journal since the last call.
    Journal take() {
        // Copied before clearing so the returned list survives the clear.
        Journal taken = *journal;
        journal->clear();
        return taken;
    }
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(NavigationControllerTest, ShowingTheWindowLoadsAndShowsTheRoot) {
    auto root = make("A");
    auto nav = std::make_shared<NavigationController>(root);
    EXPECT_FALSE(root->isViewLoaded());
    // Showing the window is what loads the root's view and sends its appearance calls;
    // constructing the controller does not.
    auto window = showWindow(nav);
    EXPECT_EQ(take(), (Journal{"A:viewDidLoad", "A:viewWillAppear", "A:viewDidAppear"}));
    EXPECT_EQ(root->navigationController(), nav);
    EXPECT_EQ(Application::sharedApplication().keyWindow(), window);
    EXPECT_EQ(root->view()->window(), window.get());
    // The root's view fills the space under the bar.
    EXPECT_EQ(root->view()->frame(), Rect(0, NavigationBar::kHeight, 320, 568 - NavigationBar::kHeight));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "A");
    // The root has nothing to go back to, so there is no left button.
    EXPECT_FALSE(nav->navigationBar()->leftButton());
}

TEST_F(NavigationControllerTest, AnimatedPushAndPopCallAppearanceInOrderAfterTheAnimation) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    take();

    auto b = make("B");
    nav->pushViewController(b, true);
    // Will-calls arrive at once, after the new controller loads; the did-calls wait for the
    // transition to finish.
    EXPECT_EQ(take(), (Journal{"B:viewDidLoad", "A:viewWillDisappear", "B:viewWillAppear"}));
    EXPECT_EQ(nav->topViewController(), b);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(take(), (Journal{"A:viewDidDisappear", "B:viewDidAppear"}));
    // After the slide, the covered view is removed from the hierarchy.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->superview(), nav->view().get());

    auto popped = nav->popViewControllerAnimated(true);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(take(), (Journal{"B:viewWillDisappear", "A:viewWillAppear"}));
    EXPECT_EQ(b->navigationController(), nav);  // still there while it slides out
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(take(), (Journal{"B:viewDidDisappear", "A:viewDidAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // A stack of one cannot be popped, so the root stays.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
}

TEST_F(NavigationControllerTest, PopToRootSkipsTheMiddleAndReturnsWhatItTookOff) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take();

    auto removed = nav->popToRootViewControllerAnimated(false);
    // Removed controllers come back in stack order, bottom first.
    EXPECT_EQ(removed, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    // Only the old top and the new top get appearance calls; B, removed from the middle, gets
    // none.
    EXPECT_EQ(take(), (Journal{"C:viewWillDisappear", "A:viewWillAppear", "C:viewDidDisappear", "A:viewDidAppear"}));
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(c->parentViewController(), nullptr);
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).empty());
}

TEST_F(NavigationControllerTest, PopToAControllerInTheStack) {
    auto a = make("A"), b = make("B"), c = make("C"), d = make("D");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    for (auto& vc : {b, c, d}) nav->pushViewController(vc, false);
    take();
    auto removed = nav->popToViewController(b, true);
    EXPECT_EQ(removed, (std::vector<std::shared_ptr<ViewController>>{c, d}));
    // The pop is animated, so only the will-calls have arrived when the next push starts.
    EXPECT_EQ(take(), (Journal{"D:viewWillDisappear", "B:viewWillAppear"}));
    // A new push completes the running transition first.
    auto e = make("E");
    nav->pushViewController(e, false);
    EXPECT_EQ(take(), (Journal{"D:viewDidDisappear", "B:viewDidAppear", "E:viewDidLoad", "B:viewWillDisappear",
                               "E:viewWillAppear", "B:viewDidDisappear", "E:viewDidAppear"}));
    // A controller outside the stack changes nothing, returns an empty list and logs a message.
    EXPECT_TRUE(nav->popToViewController(make("X"), false).empty());
    EXPECT_TRUE(logged("not in the stack"));
}

TEST_F(NavigationControllerTest, AStackOffScreenChangesWithoutAppearanceCalls) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    nav->pushViewController(b, true);
    // Not on screen, so the push records nothing and B is the top at once.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(nav->topViewController(), b);
    auto window = showWindow(nav);
    EXPECT_EQ(take(), (Journal{"B:viewDidLoad", "B:viewWillAppear", "B:viewDidAppear"}));
    // Only the top of the stack loads when shown, and A stays unloaded.
    EXPECT_FALSE(a->isViewLoaded());
}

TEST_F(NavigationControllerTest, TheBarShowsTheTopItemWithABackButtonThatPops) {
    auto a = make("当前监控的服务器"), b = make("设置");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    nav->pushViewController(b, false);
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), "设置");
    ASSERT_TRUE(bar->leftButton());
    EXPECT_TRUE(bar->showsBackButton());
    // The back button's title is built from the previous controller's title.
    EXPECT_NE(bar->leftButton()->displayedText().find("当前监控的服务器"), std::string::npos);
    EXPECT_TRUE(bar->tapLeft());
    // Advancing the clock lets the pop started by the back button complete.
    advance(1);
    EXPECT_EQ(nav->topViewController(), a);

    nav->pushViewController(b, false);
    b->navigationItem()->setHidesBackButton(true);
    // Changing the item after the push updates the bar at once.
    EXPECT_FALSE(bar->leftButton());
    EXPECT_FALSE(bar->tapLeft());
}

TEST_F(NavigationControllerTest, BarButtonsFollowTheItemAndRunTheirActions) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    int settings = 0, edit = 0;
    // Items set after the controller is on screen, as screens do in viewWillAppear.
    auto right = std::make_shared<BarButtonItem>("设置", BarButtonItemStyle::Plain, [&] { ++settings; });
    a->navigationItem()->setRightBarButtonItem(right);
    a->navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("编辑", BarButtonItemStyle::Done, [&] { ++edit; }));
    auto bar = nav->navigationBar();
    ASSERT_TRUE(bar->rightButton());
    EXPECT_EQ(bar->rightButton()->displayedText(), "设置");
    EXPECT_EQ(bar->leftButton()->displayedText(), "编辑");
    // The Done style gives a bold title.
    EXPECT_TRUE(bar->leftButton()->titleLabel()->font().isBold());
    right->setTintColor(Color::redColor());
    // A tint change on the item reaches the existing bar button.
    EXPECT_EQ(bar->rightButton()->currentTitleColor(), Color::redColor());
    EXPECT_TRUE(bar->tapRight());
    EXPECT_TRUE(bar->tapLeft());
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(edit, 1);
    // The right button sits at the right edge, the title in the middle.
    EXPECT_NEAR(bar->rightButton()->frame().maxX(), 320 - 8, 0.01);
    EXPECT_NEAR(bar->titleLabel()->frame().midX(), 160, 0.01);
}

TEST_F(NavigationControllerTest, HidingTheBarGivesTheTopTheWholeScreen) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    // With the bar hidden, the top view takes the whole 320 x 568 screen.
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 320, 568));
    nav->setNavigationBarHidden(false);
    EXPECT_EQ(a->view()->frame().minY(), NavigationBar::kHeight);
}

TEST_F(NavigationControllerTest, AScreenThatExtendsUnderTheBarIsLaidOutFromTheTopOfTheScreen) {
    auto a = make("A");
    EXPECT_EQ(a->edgesForExtendedLayout(), RectEdgeNone) << "under the bar by default";
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    auto b = make("B");
    b->setEdgesForExtendedLayout(RectEdgeTop);
    nav->pushViewController(b, true);
    advance(ViewController::kTransitionDuration);
    // Extending under the top edge places B at the screen origin, behind the bar.
    EXPECT_EQ(b->view()->frame(), Rect(0, 0, 320, 568));
    // Converting with nullptr as the target gives the same rectangle as the frame, so nothing
    // above B offsets it.
    EXPECT_EQ(b->view()->convertRectTo(b->view()->bounds(), nullptr), Rect(0, 0, 320, 568));
    // The bar stays above it.
    const auto& children = nav->view()->subviews();
    // The last subview is drawn last, so the bar stays on top of B.
    EXPECT_EQ(children.back(), nav->navigationBar());

    // A screen pushed over it, and the pop back, each keep their own frame.
    auto c = make("C");
    nav->pushViewController(c, true);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(c->view()->frame(), Rect(0, NavigationBar::kHeight, 320, 568 - NavigationBar::kHeight));
    nav->popViewControllerAnimated(true);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(b->view()->frame(), Rect(0, 0, 320, 568));
    nav->setNavigationBarHidden(true);
    nav->setNavigationBarHidden(false);
    // Toggling the bar lays out the top view again, but B keeps its full-screen frame.
    EXPECT_EQ(b->view()->frame(), Rect(0, 0, 320, 568));
    nav->popViewControllerAnimated(false);
    // A, without extended edges, returns to its frame below the bar.
    EXPECT_EQ(a->view()->frame(), Rect(0, NavigationBar::kHeight, 320, 568 - NavigationBar::kHeight));
}

TEST_F(NavigationControllerTest, TheTopScreenChoosesTheStatusBarStyleOnlyWhileTheBarIsHidden) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    // While the bar is visible the bar decides, so no child is named.
    EXPECT_EQ(nav->childViewControllerForStatusBarStyle(), nullptr) << "the bar answers";
    nav->setNavigationBarHidden(true);
    EXPECT_EQ(nav->childViewControllerForStatusBarStyle(), a);
    EXPECT_EQ(a->childViewControllerForStatusBarStyle(), nullptr);
}

TEST_F(NavigationControllerTest, PresentFromAChildPresentsOverTheContainerAndDismissFromInside) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    auto s = make("S");
    auto modalNav = std::make_shared<NavigationController>(s);
    take();

    bool presented = false;
    a->presentViewController(modalNav, true, [&] { presented = true; });
    // Presenting from a child goes through its container: nav holds the presentation, a reports
    // it, and the modal's root sees nav as its presenter.
    EXPECT_EQ(nav->presentedViewController(), modalNav);
    EXPECT_EQ(a->presentedViewController(), modalNav);
    EXPECT_EQ(s->presentingViewController(), nav);
    EXPECT_EQ(take(), (Journal{"S:viewDidLoad", "A:viewWillDisappear", "S:viewWillAppear"}));
    // The completion waits for the animation.
    EXPECT_FALSE(presented);
    advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(), (Journal{"A:viewDidDisappear", "S:viewDidAppear"}));
    EXPECT_EQ(window->frontViewController(), modalNav);
    // The presented container's view is placed frontmost in the window.
    EXPECT_EQ(window->subviews().back(), modalNav->view());

    // A second presentation while one is up is refused.
    a->presentViewController(make("X"), false);
    EXPECT_TRUE(logged("cannot present"));
    EXPECT_EQ(nav->presentedViewController(), modalNav);

    bool dismissed = false;
    s->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    // Cleared at once, before the animation ends; the completion runs only when it does end.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(take(), (Journal{"S:viewWillDisappear", "A:viewWillAppear"}));
    advance(ViewController::kTransitionDuration);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Journal{"S:viewDidDisappear", "A:viewDidAppear"}));
    EXPECT_EQ(modalNav->view()->superview(), nullptr);

    // Nothing presented: nothing happens.
    bool ran = false;
    nav->dismissViewControllerAnimated(true, [&] { ran = true; });
    advance(1);
    // With nothing presented, the completion is never called.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(take().empty());
}

TEST_F(NavigationControllerTest, TheRootDismissesWhateverItPresentsAtThatMoment) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showWindow(nav);
    auto ad = make("Ad");
    // Presenting and dismissing without animation leaves nothing pending before the next
    // presentation.
    nav->presentViewController(ad, false);
    ad->dismissViewControllerAnimated(false);
    auto selection = std::make_shared<NavigationController>(make("S"));
    a->presentViewController(selection, false);
    take();
    nav->dismissViewControllerAnimated(true);
    advance(1);
    // The dismissal acts on what is presented now, the selection stack, not on the earlier ad.
    EXPECT_EQ(take(), (Journal{"S:viewWillDisappear", "A:viewWillAppear", "S:viewDidDisappear", "A:viewDidAppear"}));
    EXPECT_EQ(window->frontViewController(), nav);
}

TEST_F(NavigationControllerTest, DismissingTakesAwayEverythingPresentedAbove) {
    auto a = make("A");
    auto window = showWindow(a);
    auto b = make("B"), c = make("C");
    a->presentViewController(b, false);
    b->presentViewController(c, false);
    // C, presented by B over A, becomes the window's front controller.
    EXPECT_EQ(window->frontViewController(), c);
    take();
    a->dismissViewControllerAnimated(false);
    // One dismissal from A removes both B and C; only the outgoing top and A get appearance calls.
    EXPECT_EQ(take(), (Journal{"C:viewWillDisappear", "A:viewWillAppear", "C:viewDidDisappear", "A:viewDidAppear"}));
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(c->view()->superview(), nullptr);
    // B is detached from A as well.
    EXPECT_EQ(b->presentingViewController(), nullptr);
    EXPECT_EQ(window->frontViewController(), a);
}

}  // namespace
