#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/ServerCatalogue.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;
using velmora::test::LocalHttpServer;

namespace {

// 512 blocks of 512 bytes, as the shell counts them: far above what the program writes at start,
// far below the catalogue that is served.
constexpr const char* kLimitedStart = "ulimit -f 512 && exec \"$0\" --headless";

// A catalogue of about a megabyte, of servers that the shipped one does not list.
std::string largeCatalogue() {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{1} << 20); ++i)
        text += "东海区\t北冥城" + std::to_string(i) + "\t2001\t127.0.0.1\t7001\t电信三线\t新服\t0\t2026-07-01\t正常\n";
    return text;
}

class FileSizeLimitE2ETest : public velmora::test::ProgramTest {};

TEST_F(FileSizeLimitE2ETest, ACatalogueBeyondTheFileSizeLimitKeepsTheOldFileAndTheProgramRunsOn) {
    LocalHttpServer server;
    std::atomic<int> requests{0};
    server.get("/serverlist.ini", [&](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content(largeCatalogue(), "text/plain");
    });
    writeSettings("\"CatalogueURL\": \"" + server.url("/serverlist.ini") + "\"");

    ChildProcess app;
    ASSERT_TRUE(app.start({"/bin/sh", "-c", kLimitedStart, VELMORA_PROGRAM}, home() + "/stderr.txt"));
    run(app, "wait 0.5");
    const std::string path = documents() + "/serverlist.ini";
    const auto shipped = platform::FileManager::contentsAtPath(path, ServerCatalogue::kMaxFileBytes);
    ASSERT_TRUE(shipped);
    run(app, "tap 编辑");
    run(app, "wait 1");
    run(app, "pull");
    // The download hands its result over at the next whole second at the earliest.
    run(app, "wait 2.5");
    EXPECT_EQ(requests.load(), 1);

    const auto dump = app.command("dump");
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.back(), "ok") << "the program runs on";
    EXPECT_TRUE(dumpShows(dump, "选择服务器"));
    EXPECT_FALSE(dumpShows(dump, "北冥城0")) << "the old catalogue is shown again";
    EXPECT_EQ(platform::FileManager::contentsAtPath(path, ServerCatalogue::kMaxFileBytes), shipped);
    std::vector<std::string> temporaries;
    for (const auto& entry : std::filesystem::directory_iterator(documents()))
        if (platform::FileManager::isTemporaryFileName(entry.path().filename().string()))
            temporaries.push_back(entry.path().filename().string());
    EXPECT_TRUE(temporaries.empty()) << temporaries.front();

    run(app, "quit");
    EXPECT_EQ(app.waitExit(20), 0);
}

}  // namespace
