#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "monitor/MonitorNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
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

    // Plays the seeded losing game on the game screen and closes the loss alert.
    // From the main screen through the area and server lists to the name field, focused.
    static void openTheNameField(ChildProcess& app) {
        run(app, "tap 小游戏");
        ASSERT_TRUE(waitFor(app, "选择大区", 2));
        run(app, "tap 白虎区");
        ASSERT_TRUE(waitFor(app, "选择服务器", 2));
        run(app, "tap 风陵渡");
        ASSERT_TRUE(waitFor(app, "角色名", 2));
        // The name field: under the bar (64 points) and the 20-point header, in a 44-point row.
        run(app, "tap 160 106");
    }

    static void loseTheGame(ChildProcess& app) {
        std::istringstream swipes(kLosingSwipes);
        // One move at a time: the engine takes the next after its 0.3-second rest.
        for (std::string direction; swipes >> direction;) {
            run(app, "swipe " + direction);
            run(app, "wait 0.35");
        }
        ASSERT_TRUE(waitFor(app, "失败啦!", 5));
        run(app, "alert 0");
    }

    // The character names the service holds, in no particular order.
    std::vector<std::string> namesAtService() const {
        std::vector<std::string> names;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(LeaderboardService::testOptions(home()).databasePath.c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT nick FROM entries", -1, &statement, nullptr);
            while (statement && sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(statement, 0));
                names.emplace_back(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return names;
    }

    // Waits (in real time) until the service has answered more than `calls` calls.
    bool waitForServiceCalls(int calls, double seconds) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (service->callsAnswered() <= calls) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    std::unique_ptr<LeaderboardService> service;
};

// The identity chosen on the three screens plays the seeded game, whose upload shows on the
// leaderboard; after a restart the game opens at once.
TEST_F(GameIdentityE2ETest, ChosenIdentityPlaysUploadsAndShowsOnTheLeaderboardThenStays) {
    {
        ChildProcess app;
        start(app, "stderr-1.txt");
        ASSERT_NO_FATAL_FAILURE(openTheNameField(app));
        run(app, "type 小白龙");
        run(app, "tap 完成");
        // The game screen, its rules shown at its first load.
        ASSERT_TRUE(waitFor(app, "游戏规则", 3));
        EXPECT_TRUE(dumpShows(app.command("dump"), "排行榜"));
        run(app, "alert 0");
        ASSERT_NO_FATAL_FAILURE(loseTheGame(app));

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

// A name typed through the driver with control characters, a NUL and bytes that are not UTF-8
// reaches the field as the text between them. That text is what the name screen checks and
// stores, what the game uploads, and what the next start reads back and uploads again: the
// player keeps one name at the service.
TEST_F(GameIdentityE2ETest, ANameTypedWithControlCharactersUploadsCleanAndKeepsItsNameAfterARestart) {
    const std::string typed =
        std::string("小\x01白\0龙", sizeof("小\x01白\0龙") - 1) + "\x1b\x7f\xc2\x85\t\xff\xfe\xe9\xbe";
    const std::string clean = "小白龙";
    {
        ChildProcess app;
        start(app, "stderr-1.txt");
        ASSERT_NO_FATAL_FAILURE(openTheNameField(app));
        run(app, "type " + typed);
        EXPECT_TRUE(dumpShows(app.command("dump"), clean)) << "the field holds the text without the rest";
        run(app, "tap 完成");
        ASSERT_TRUE(waitFor(app, "游戏规则", 3));
        run(app, "alert 0");
        const int before = service->callsAnswered();
        loseTheGame(app);
        ASSERT_TRUE(waitForServiceCalls(before, 10)) << "the upload";
        EXPECT_EQ(namesAtService(), std::vector<std::string>{clean});
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
    // What the next start reads back.
    auto text =
        platform::FileManager::contentsAtPath(home() + "/Preferences.json", platform::UserDefaults::kMaxFileBytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::Value::fromJson(*text)[kNickKey].stringValue(), clean);
    EXPECT_EQ(text->find("\\ufffd"), std::string::npos);
    EXPECT_EQ(text->find("\xef\xbf\xbd"), std::string::npos) << "no replacement character";
    {
        ChildProcess app;
        start(app, "stderr-2.txt");
        run(app, "tap 小游戏");
        ASSERT_TRUE(waitFor(app, "Korveth2048", 3));
        ASSERT_FALSE(dumpShows(app.command("dump"), "选择大区"));
        const int before = service->callsAnswered();
        loseTheGame(app);
        ASSERT_TRUE(waitForServiceCalls(before, 10)) << "the upload after the restart";
        EXPECT_EQ(namesAtService(), std::vector<std::string>{clean}) << "the same player, under the same name";
        run(app, "nav right");
        ASSERT_TRUE(waitFor(app, clean, 5)) << "listed under the typed name";
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
}

}  // namespace
