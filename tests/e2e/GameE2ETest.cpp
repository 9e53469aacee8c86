#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/WindowedProgram.h"

using velmora::test::ChildProcess;
using velmora::test::WindowedProgram;

namespace {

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
        writeFile(home() + "/Preferences.json",
                  R"({"com.velmora.server": "一区 青云", "com.velmora.nick": "阿木"})");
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

    static constexpr int kSeed = 33;
};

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
    writeFile(home() + "/Preferences.json", R"({"com.velmora.server": "一区 青云", "com.velmora.nick": "阿木"})");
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
