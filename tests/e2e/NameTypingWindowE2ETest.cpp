/*
 * Drives the desktop build under a virtual display and checks that typed keys reach the
 * character-name field. It walks from the main screen through "小游戏", "白虎区" and "风陵渡" to the screen
 * showing "角色名". It then clicks and focuses the name field, types with xdotool and polls the
 * program's dump until the text shows. It confirms with "完成", quits, and reads the stored
 * preferences to check that the nickname and the chosen section and server were saved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/MonitorNames.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/WindowedProgram.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;
using velmora::test::WindowedProgram;

namespace {

class NameTypingWindowE2ETest : public velmora::test::ProgramTest {};

// Keys typed on the desktop reach the character-name field once a click gave it the focus.
TEST_F(NameTypingWindowE2ETest, KeysTypedInTheWindowFillTheNameField) {
    if (!WindowedProgram::available()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    WindowedProgram program;
    ASSERT_TRUE(program.start(VELMORA_PROGRAM, home()));
    ChildProcess& velmora = program.process();
    ASSERT_EQ(velmora.command("wait 0", 60), std::vector<std::string>{"ok"});
    for (const char* command : {"tap 小游戏", "wait 0.5", "tap 白虎区", "wait 0.5", "tap 风陵渡", "wait 0.5"})
        run(velmora, command);
    ASSERT_TRUE(dumpShows(velmora.command("dump"), "角色名"));

    std::string windowId = program.windowId("Velmora");
    ASSERT_FALSE(windowId.empty()) << "no window shown";
    // The field's middle: the bar (64 points), the 20-point header, half the 44-point row; at
    // 2 pixels a point.
    program.xdo({"mousemove", "--window", windowId, "320", "212", "click", "1"});
    // Focus is waited for with --sync so the keystrokes that follow are not sent before the window
    // can take them.
    program.xdo({"windowfocus", "--sync", windowId});
    program.xdo({"type", "--delay", "20", "Abc 12"});
    bool typed = false;
    // The typed keys arrive on the program's own time, so it polls for up to 50 rounds of 0.1
    // seconds, about 5 seconds.
    for (int i = 0; i < 50 && !typed; ++i) {
        typed = dumpShows(velmora.command("dump"), "Abc 12");
        if (!typed) run(velmora, "wait 0.1");
    }
    EXPECT_TRUE(typed);

    run(velmora, "tap 完成");
    EXPECT_EQ(velmora.command("quit"), std::vector<std::string>{"ok"});
    // Preferences are read only after a zero exit, so whatever the program writes on quitting is
    // on disk.
    EXPECT_EQ(velmora.waitExit(20), 0);
    platform::UserDefaults stored(home() + "/Preferences.json");
    EXPECT_EQ(stored.stringForKey(kNickKey), "Abc 12");
    // The stored server value is the section and server names joined by one space.
    EXPECT_EQ(stored.stringForKey(kServerKey), "白虎区 风陵渡");
}

}  // namespace
