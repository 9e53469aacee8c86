#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "common/NSStringZentri.h"
#include "game/GameNames.h"
#include "monitor/MonitorNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/WindowedProgram.h"

using velmora::test::ChildProcess;
using velmora::test::LeaderboardService;
using velmora::test::WindowedProgram;

namespace {

// The preferences of a player who has chosen a server and a name.
std::string chosenIdentity() {
    return platform::Value(platform::ValueMap{{kServerKey, "一区 青云"}, {kNickKey, "阿木"}}).toJson();
}

// Every tile of a dump: its place on the board and the level name it shows.
using Tile = std::tuple<double, double, std::string>;

std::set<Tile> tilesIn(const std::vector<std::string>& dump) {
    std::set<Tile> tiles;
    for (size_t i = 0; i + 1 < dump.size(); ++i) {
        double x = 0, y = 0, w = 0, h = 0;
        auto at = dump[i].find("TesselTileView (");
        if (at == std::string::npos ||
            std::sscanf(dump[i].c_str() + at, "TesselTileView (%lf, %lf, %lf, %lf)", &x, &y, &w, &h) != 4)
            continue;
        const std::string& label = dump[i + 1];
        auto open = label.find('"');
        auto close = label.rfind('"');
        tiles.emplace(x, y, open == close ? std::string() : label.substr(open + 1, close - open - 1));
    }
    return tiles;
}

// A home with a chosen identity, so the game button opens the game, and a fixed seed for its tiles.
class GameE2ETest : public velmora::test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeFile(home() + "/Preferences.json", chosenIdentity());
        writeGameSettings();
    }

    // The program's settings: no advertisement at launch, a network, the seed, and more.
    void writeGameSettings(const std::string& extraMembers = {}) {
        const std::string info = home() + "/info.json";
        writeFile(info, R"({"StandIn": {"InternetReachable": "yes", "AdvertisementReady": false, "RandomSeed": )" +
                            std::to_string(kSeed) + "}" + (extraMembers.empty() ? "" : ", " + extraMembers) + "}");
        setenv("VELMORA_INFO", info.c_str(), 1);
    }

    // Opens the game from the main screen and closes the rules shown the first time.
    static void openGame(ChildProcess& app) {
        run(app, "wait 0.5");
        run(app, "tap 小游戏");
        run(app, "wait 0.5");
        run(app, "alert 0");
    }

    // Sends the swipes of a game, one letter each (u, d, l, r), without waiting between them:
    // the engine works them off in order.
    static void play(ChildProcess& app, const std::string& moves) {
        for (char move : moves) {
            const char* direction = move == 'u' ? "up" : move == 'd' ? "down" : move == 'l' ? "left" : "right";
            run(app, std::string("swipe ") + direction);
        }
    }

    // Waits for the loss alert; answers the dump shown with it, once the slides have ended.
    static std::vector<std::string> waitForLoss(ChildProcess& app) {
        for (int i = 0; i < 80; ++i) {
            run(app, "wait 0.5");
            auto dump = app.command("dump");
            for (const auto& line : dump)
                if (line.rfind("alert title \"失败啦!\"", 0) == 0) return dump;
        }
        ADD_FAILURE() << "the game was not lost";
        return {};
    }

    // The score box's number and the highest value among the tiles of a dump.
    static std::pair<std::string, long> resultIn(const std::vector<std::string>& dump) {
        const std::string marker = "\"总分: ";
        std::string score;
        for (const auto& line : dump) {
            auto at = line.find(marker);
            if (at != std::string::npos) score = line.substr(at + marker.size(), line.rfind('"') - at - marker.size());
        }
        long level = 0;
        for (const auto& [x, y, name] : tilesIn(dump)) {
            for (long value = 2; value <= 4096; value *= 2)
                if (getLevelNameBy(value) == name) level = std::max(level, value);
        }
        return {score, level};
    }

    // The service's entry for the stored identity: score and level.
    std::optional<std::pair<long, long>> entryAtService() {
        sqlite3* db = nullptr;
        std::optional<std::pair<long, long>> entry;
        if (sqlite3_open_v2(serviceFolder().append("/leaderboard-service.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT score, level FROM entries WHERE server = '一区 青云' AND nick = '阿木'", -1,
                               &statement, nullptr);
            if (statement && sqlite3_step(statement) == SQLITE_ROW)
                entry = std::make_pair(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return entry;
    }

    std::string serviceFolder() const { return home() + "/service"; }

    // Preferences.json as the program last wrote it.
    platform::Value preferences() const {
        auto text =
            platform::FileManager::contentsAtPath(home() + "/Preferences.json", platform::UserDefaults::kMaxFileBytes);
        return text ? platform::Value::fromJson(*text) : platform::Value();
    }

    static constexpr int kSeed = 33;
    // Two games of this seed that are lost quickly, one after the other.
    static constexpr const char* kFirstGame = "urlrudrlrrrududdduddrddrullr";
    static constexpr const char* kSecondGame = "ulurudururruuurlrlrlllrllrrrllr";
};

TEST_F(GameE2ETest, LostGamesReachTheLeaderboardOrWaitInPreferencesUntilItIsBack) {
    std::filesystem::create_directories(serviceFolder());
    auto options = LeaderboardService::testOptions(serviceFolder());
    auto service = std::make_unique<LeaderboardService>(options);
    const int port = service->port();
    writeGameSettings(R"("LeaderboardBaseURL": ")" + service->baseUrl() + "\"");

    ChildProcess app;
    ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
    openGame(app);

    // A lost game: the alert, and the result at the service with the highest tile of the board.
    play(app, kFirstGame);
    auto first = resultIn(waitForLoss(app));
    ASSERT_FALSE(first.first.empty());
    for (int i = 0; i < 50 && !entryAtService(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto entry = entryAtService();
    ASSERT_TRUE(entry) << "no upload arrived";
    EXPECT_EQ(std::to_string(entry->first), first.first);
    EXPECT_EQ(entry->second, first.second);
    run(app, "alert 0");

    // The service goes; the next lost game waits in the preferences.
    service.reset();
    run(app, "tap 重置");
    play(app, kSecondGame);
    auto second = resultIn(waitForLoss(app));
    run(app, "alert 0");
    platform::Value prefs;
    for (int i = 0; i < 50; ++i) {
        prefs = preferences();
        if (prefs[kCacheScoreKey].text()) break;
        run(app, "wait 0.1");
    }
    ASSERT_TRUE(prefs[kCacheScoreKey].text()) << "nothing cached";
    EXPECT_EQ(*prefs[kCacheScoreKey].text(), second.first);
    ASSERT_TRUE(prefs[kCacheLevelKey].text());
    EXPECT_EQ(*prefs[kCacheLevelKey].text(), std::to_string(second.second));

    // The service is back: opening the game again sends the cached result, and once it is
    // accepted both keys are empty.
    options.port = port;
    service = std::make_unique<LeaderboardService>(options);
    run(app, "nav left");
    run(app, "wait 0.5");
    run(app, "tap 小游戏");
    for (int i = 0; i < 50 && service->callsAnswered() == 0; ++i) run(app, "wait 0.1");
    EXPECT_EQ(service->callsAnswered(), 1);
    for (int i = 0; i < 50; ++i) {
        prefs = preferences();
        if (prefs[kCacheScoreKey].text() && prefs[kCacheScoreKey].text()->empty()) break;
        run(app, "wait 0.1");
    }
    ASSERT_TRUE(prefs[kCacheScoreKey].text());
    EXPECT_EQ(*prefs[kCacheScoreKey].text(), "");
    ASSERT_TRUE(prefs[kCacheLevelKey].text());
    EXPECT_EQ(*prefs[kCacheLevelKey].text(), "");
    run(app, "quit");
    EXPECT_EQ(app.waitExit(20), 0);
}

TEST_F(GameE2ETest, InTheWindowArrowKeysAndDragsPlayTheSameGameAsTheDriversSwipes) {
    if (!WindowedProgram::available()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    // The same seed played headless with the driver's swipes...
    std::set<Tile> expected;
    {
        ChildProcess app;
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
        openGame(app);
        run(app, "swipe left");
        run(app, "wait 0.5");
        run(app, "swipe up");
        run(app, "wait 0.5");
        expected = tilesIn(app.command("dump"));
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
    ASSERT_GE(expected.size(), 3u);

    // ...and in the window, with the arrow key left and a drag of the mouse upwards.
    writeFile(home() + "/Preferences.json", chosenIdentity());
    WindowedProgram program;
    ASSERT_TRUE(program.start(VELMORA_PROGRAM, home()));
    ChildProcess& app = program.process();
    ASSERT_EQ(app.command("wait 0", 60), std::vector<std::string>{"ok"});
    openGame(app);
    const std::string window = program.windowId("Velmora");
    ASSERT_FALSE(window.empty()) << "no window shown";
    const auto before = tilesIn(app.command("dump"));
    program.xdo({"key", "--window", window, "Left"});
    bool moved = false;
    for (int i = 0; i < 50 && !moved; ++i) {
        moved = tilesIn(app.command("dump")) != before;
        if (!moved) run(app, "wait 0.1");
    }
    ASSERT_TRUE(moved) << "the arrow key moved nothing";
    run(app, "wait 0.5");
    // 2 pixels a point: from the middle of the board upwards by 150 points, in steps.
    program.xdo({"mousemove", "--window", window, "320", "700", "mousedown", "1"});
    for (int y = 660; y >= 400; y -= 40) program.xdo({"mousemove", "--window", window, "320", std::to_string(y)});
    program.xdo({"mouseup", "1"});
    bool same = false;
    for (int i = 0; i < 50 && !same; ++i) {
        run(app, "wait 0.1");
        same = tilesIn(app.command("dump")) == expected;
    }
    EXPECT_TRUE(same) << "the drag did not play the same move";
    run(app, "quit");
    EXPECT_EQ(app.waitExit(20), 0);
}

}  // namespace
