/*
 * Checks that a store file that is not a database is moved aside, not lost, and that the program
 * still saves a chosen server. A first run starts on the damaged file, chooses a server and quits.
 * The test then finds the single Velmora.damaged- file and compares its bytes and the log line. A
 * second run shows the server is still chosen.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;

namespace {

class DamagedStoreE2ETest : public velmora::test::ProgramTest {};

TEST_F(DamagedStoreE2ETest, AGarbageStoreIsSetAsideAndAChosenServerIsSaved) {
    // 3000 filler bytes and a short text: 3016 bytes that are not an SQLite file, so opening them
    // fails with SQLite's code 26.
    const std::string garbage = std::string(3000, '\x5a') + "no database here";
    writeFile(documents() + "/Velmora.sqlite", garbage);
    {
        ChildProcess app;
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr-1.txt"));
        run(app, "wait 0.5");
        run(app, "tap 编辑");
        run(app, "wait 1");
        run(app, "tap 天山雪");
        run(app, "tap 保存");
        run(app, "wait 1");
        auto main = app.command("dump");
        EXPECT_TRUE(dumpShows(main, "当前监控的服务器"));
        EXPECT_TRUE(dumpShows(main, "天山雪"));
        // The save-failed message must not appear: the fresh store takes the write.
        EXPECT_FALSE(dumpShows(main, "服务器保存失败，继续监控原来的服务器"));
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }

    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(documents()))
        if (entry.path().filename().string().rfind("Velmora.damaged-", 0) == 0) aside.push_back(entry.path().string());
    ASSERT_EQ(aside.size(), 1u);
    // The 1 MiB read cap is far above the 3016 bytes written; the kept copy must match byte for
    // byte.
    EXPECT_EQ(platform::FileManager::contentsAtPath(aside[0], 1 << 20), garbage);
    auto log = platform::FileManager::contentsAtPath(logPath(), 1 << 20);
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("Velmora.sqlite is damaged; kept as " + aside[0] +
                        "; starting with a fresh store (file is not a database (code 26))"),
              std::string::npos)
        << *log;

    ChildProcess restarted;
    ASSERT_TRUE(restarted.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr-2.txt"));
    run(restarted, "wait 0.5");
    EXPECT_TRUE(dumpShows(restarted.command("dump"), "天山雪")) << "saved across a restart";
    run(restarted, "quit");
    EXPECT_EQ(restarted.waitExit(20), 0);
}

}  // namespace
