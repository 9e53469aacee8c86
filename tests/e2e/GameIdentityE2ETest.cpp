#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;
using velmora::test::LeaderboardService;

namespace {

// With the spawns seeded by 1837, these swipes fill the board without a move left: each of them
// changes the board, so each spawns a tile.
const char* const kLosingSwipes =
    "up up up down up up up up up up up up up down up down up up down up up up up up up up up down up down up up "
    "up up up down up left up up up left left left left left left up down up down";

class GameIdentityE2ETest : public velmora::test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        service = std::make_unique<LeaderboardService>(LeaderboardService::testOptions(home()));
        const std::string info = home() + "/info.json";
        writeFile(info, R"({"StandIn": {"InternetReachable": "yes", "AdvertisementReady": false, "RandomSeed": 1837},
                            "LeaderboardBaseURL": ")" +
                            service->baseUrl() + "\"}");
        setenv("VELMORA_INFO", info.c_str(), 1);
    }

    void start(ChildProcess& app, const std::string& name) {
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/" + name));
        run(app, "wait 0.5");
    }

    // Runs `wait 0.2` until a dump shows the text, for up to `seconds`; then lets a screen
    // transition that may still run end.
    static bool waitFor(ChildProcess& app, const std::string& text, double seconds) {
        for (int step = 0; step * 0.2 < seconds; ++step) {
            if (dumpShows(app.command("dump"), text)) return !app.command("wait 0.4").empty();
            app.command("wait 0.2");
        }
        return false;
    }

    std::unique_ptr<LeaderboardService> service;
};

// Disabled until the game screen is part of the program: it needs the game's screen, its seeded
// spawns and its upload.
TEST_F(GameIdentityE2ETest, ChosenIdentityPlaysUploadsAndShowsOnTheLeaderboardThenStays) {
    {
        ChildProcess app;
        start(app, "stderr-1.txt");
        run(app, "tap 小游戏");
        ASSERT_TRUE(waitFor(app, "选择大区", 2));
        run(app, "tap 白虎区");
        ASSERT_TRUE(waitFor(app, "选择服务器", 2));
        run(app, "tap 风陵渡");
        ASSERT_TRUE(waitFor(app, "角色名", 2));
        // The name field: under the bar (64 points) and the 20-point header, in a 44-point row.
        run(app, "tap 160 106");
        run(app, "type 小白龙");
        run(app, "tap 完成");
        // The game screen, its rules shown at its first load.
        ASSERT_TRUE(waitFor(app, "游戏规则", 3));
        EXPECT_TRUE(dumpShows(app.command("dump"), "排行榜"));
        run(app, "alert 0");

        std::istringstream swipes(kLosingSwipes);
        // One move at a time: the engine takes the next after its 0.3-second rest.
        for (std::string direction; swipes >> direction;) {
            run(app, "swipe " + direction);
            run(app, "wait 0.35");
        }
        ASSERT_TRUE(waitFor(app, "失败啦!", 5));
        run(app, "alert 0");

        run(app, "nav right");
        ASSERT_TRUE(waitFor(app, "小白龙", 5)) << "the uploaded entry is listed";
        auto board = app.command("dump");
        EXPECT_TRUE(dumpShows(board, "排行榜"));
        EXPECT_TRUE(dumpShows(board, "白虎区 风陵渡"));
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
    {
        ChildProcess app;
        start(app, "stderr-2.txt");
        run(app, "tap 小游戏");
        run(app, "wait 1");
        auto game = app.command("dump");
        EXPECT_FALSE(dumpShows(game, "选择大区"));
        EXPECT_TRUE(dumpShows(game, "Korveth2048"));
        EXPECT_TRUE(dumpShows(game, "排行榜"));
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
}

}  // namespace
