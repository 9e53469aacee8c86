#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "leaderboard/BoardListViewController.h"
#include "leaderboard/LeaderboardClasses.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/VelmoraTest.h"

namespace {

using platform::Rect;

// The leaderboard screen's pull-to-refresh control while a load runs: the first automatic
// load and a player's pull show the same spinning icon beside "加载中...".
class BoardListPullSpinnerTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        registerLeaderboardClasses();
        platform::HttpClient::shared().setBaseUrl(server.url("/korvethboard/"));
        server.post("/korvethboard/user/list.json", [this](const httplib::Request&, httplib::Response& r) {
            ++requests;
            r.set_content(R"({"list":[]})", "application/json");
        });
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window = std::make_shared<platform::Window>(Rect(0, 0, 320, 568));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        screen.reset();
        window.reset();
        navigation.reset();
        VelmoraTest::TearDown();
    }

    std::shared_ptr<RivoPullToRefreshView> header() const { return pullToRefreshView(*screen->boardTableView()); }
    bool waitIdle() {
        return runUntil([this] { return header()->state() == RivoPullToRefreshStateIdle; });
    }
    // The icon as the loading state shows it: opaque, beside the title, spinning.
    void expectSpinnerShown(const std::string& label) {
        auto h = header();
        auto icon = h->iconImgView();
        const double titleY = h->titleLabel()->frame().minY();
        EXPECT_EQ(h->titleLabel()->text(), "加载中...") << label;
        EXPECT_EQ(icon->alpha(), 1) << label;
        EXPECT_FALSE(icon->isHidden()) << label;
        EXPECT_EQ(icon->frame(), Rect(320.0 / 2 - 15 - 100, titleY - 19, 30, 30)) << label;
        EXPECT_TRUE(icon->layer().animationForKey("Spin")) << label;
    }

    velmora::test::LocalHttpServer server;
    std::atomic<int> requests{0};
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<BoardListViewController> screen;
};

TEST_F(BoardListPullSpinnerTest, APullShowsTheSpinnerWhileItsLoadRunsAsTheFirstLoadDoes) {
    screen = platform::Storyboard::storyboardWithName("MainView")
                 ->instantiate<BoardListViewController>("BoardListViewController");
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    ASSERT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    expectSpinnerShown("the first load");
    ASSERT_TRUE(waitIdle());
    window->layoutIfNeeded();
    EXPECT_EQ(header()->iconImgView()->alpha(), 0);
    EXPECT_FALSE(header()->iconImgView()->layer().animationForKey("Spin"));
    advance(1.0);  // a later second: the next request is not answered from the cache

    // The player's pull, step by step as a finger (and the driver's `pull`) moves, with no
    // display pass between the steps; let go past the header's height.
    auto table = screen->boardTableView();
    table->beginDrag({160, 100});
    for (int step = 1; step <= 10; ++step) table->dragTo({160, 100.0 + 20 * step});
    ASSERT_EQ(header()->state(), RivoPullToRefreshStateTriggered);
    table->endDrag();
    ASSERT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    window->layoutIfNeeded();  // the display's next pass, while the load runs
    expectSpinnerShown("a pull");
    advance(0.5);
    window->layoutIfNeeded();
    if (header()->state() == RivoPullToRefreshStateLoading) expectSpinnerShown("a pull, half a second on");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(requests, 2);
    window->layoutIfNeeded();
    EXPECT_EQ(header()->iconImgView()->alpha(), 0);
}

}  // namespace
