#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "tests/monitor/ServerListTestSupport.h"
#include "tests/support/LocalHttpServer.h"

using platform::Rect;
using serverlist_test::line;

// The selection screen's pull: the spinning icon shows beside "加载中..." while the download
// runs, as on the leaderboard's first load.
class ServerListPullSpinnerTest : public serverlist_test::ServerListFixture {
protected:
    velmora::test::LocalHttpServer server;
};

TEST_F(ServerListPullSpinnerTest, APullShowsTheSpinnerWhileTheDownloadRuns) {
    useManualClock();
    writeCatalogue(line("青龙区", "天山雪"));
    server.get("/serverlist.ini", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(line("玄武区", "雁门关"), "text/plain");
    });
    const std::string overlay = home() + "/info-overlay.json";
    writeFile(overlay, "{\"CatalogueURL\": \"" + server.url("/serverlist.ini") + "\"}");
    setenv("VELMORA_INFO", overlay.c_str(), 1);
    platform::Bundle::main().reloadForTesting();
    openScreen();
    window->layoutIfNeeded();
    auto icon = header()->iconImgView();
    EXPECT_EQ(icon->alpha(), 0);

    // Step by step, with no display pass between the steps, then let go.
    table()->beginDrag({160, 100});
    for (int step = 1; step <= 10; ++step) table()->dragTo({160, 100.0 + 20 * step});
    ASSERT_EQ(header()->state(), RivoPullToRefreshStateTriggered);
    table()->endDrag();
    ASSERT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    window->layoutIfNeeded();
    const double titleY = header()->titleLabel()->frame().minY();
    EXPECT_EQ(header()->titleLabel()->text(), "加载中...");
    EXPECT_EQ(icon->alpha(), 1);
    EXPECT_EQ(icon->frame(), Rect(320.0 / 2 - 15 - 100, titleY - 19, 30, 30));
    EXPECT_TRUE(icon->layer().animationForKey("Spin"));

    // The download ends after the whole second: the icon goes again.
    advance(0);
    advance(1.001);
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateIdle);
    window->layoutIfNeeded();
    EXPECT_EQ(icon->alpha(), 0);
    EXPECT_FALSE(icon->layer().animationForKey("Spin"));
    EXPECT_EQ(screen->sectionList(), (std::vector<std::string>{"玄武区"}));
}
