#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;
using velmora::test::LocalTcpListener;

namespace {

// The text of the label that follows the label showing `name` in a dump: a tile's status.
std::string statusAfter(const std::vector<std::string>& dump, const std::string& name) {
    // Finds the first Label line that quotes the name exactly, then returns the quoted text of the
    // next Label line below it, however far down it is.
    for (size_t i = 0; i < dump.size(); ++i) {
        if (dump[i].find("Label") == std::string::npos || dump[i].find("\"" + name + "\"") == std::string::npos)
            continue;
        for (size_t j = i + 1; j < dump.size(); ++j) {
            if (dump[j].find("Label") == std::string::npos) continue;
            auto open = dump[j].find('"');
            auto close = dump[j].rfind('"');
            // A line with one quote mark or none yields an empty status rather than a substring.
            return open == close ? std::string() : dump[j].substr(open + 1, close - open - 1);
        }
    }
    // Returned when no label quotes the name, so a missing tile fails the status comparison with a
    // readable value.
    return "no tile";
}

class MainScreenE2ETest : public velmora::test::ProgramTest {
protected:
    // The catalogue and the store, both pointing at 127.0.0.1.
    void prepareHome(int openPort, int refusedPort) {
        // Tab-separated catalogue rows, one per server, with the port in the fifth field.
        writeFile(documents() + "/serverlist.ini", "Local\tAmber\t1\t127.0.0.1\t" + std::to_string(openPort) +
                                                       "\tLocal servers\tAmber\t-\t-\t-\n" +
                                                       "Local\tBirch\t2\t127.0.0.1\t" + std::to_string(refusedPort) +
                                                       "\tLocal servers\tBirch\t-\t-\t-\n");
        storeServers({{"Amber", openPort}, {"Birch", refusedPort}});
    }
};

TEST_F(MainScreenE2ETest, StartedMonitorShowsTheListeningServerOpen) {
    LocalTcpListener open;
    ASSERT_NO_FATAL_FAILURE(prepareHome(open.port(), LocalTcpListener::refusedPort()));

    ChildProcess app;
    ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
    ASSERT_NO_FATAL_FAILURE(run(app, "wait 0.5"));
    auto before = app.command("dump");
    ASSERT_FALSE(before.empty()) << "the program ended";
    ASSERT_EQ(before.back(), "ok");
    EXPECT_EQ(statusAfter(before, "Amber"), "未开服");
    EXPECT_TRUE(dumpShows(before, "未开启监控"));

    ASSERT_NO_FATAL_FAILURE(run(app, "tap 开始监控"));
    ASSERT_NO_FATAL_FAILURE(run(app, "wait 4"));  // the probe interval is 3 seconds
    auto after = app.command("dump");
    ASSERT_FALSE(after.empty()) << "the program ended";
    ASSERT_EQ(after.back(), "ok");
    EXPECT_EQ(statusAfter(after, "Amber"), "已开服");
    EXPECT_EQ(statusAfter(after, "Birch"), "未开服");
    EXPECT_TRUE(dumpShows(after, "停止监控"));
    // With 4 seconds of waiting and a 3-second interval, the attempt counter can stand at either
    // count, depending on timing.
    EXPECT_TRUE(dumpShows(after, "尝试第2次连接") || dumpShows(after, "尝试第3次连接"));

    ASSERT_NO_FATAL_FAILURE(run(app, "quit"));
    EXPECT_EQ(app.waitExit(20), 0);
    // Reads at most 16 << 20 bytes (16 MiB) of the log.
    auto log = platform::FileManager::contentsAtPath(logPath(), 16 << 20);
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("成功链接  ServerName:Amber"), std::string::npos);
    EXPECT_EQ(log->find("成功链接  ServerName:Birch"), std::string::npos);
}

}  // namespace
