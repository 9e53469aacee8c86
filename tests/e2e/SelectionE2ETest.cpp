/*
 * Checks the catalogue download end to end. A local HTTP server serves freshCatalogue, and the
 * settings point CatalogueURL at it. A headless run pulls the catalogue from the server-list
 * screen, picks two of its servers and saves. A second process in the same home must show the same
 * two servers on the main screen, which shows the choice was stored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

// Servers that the catalogue shipped with the application does not list.
std::string freshCatalogue() {
    std::string text;
    for (const char* name : {"北冥城", "南山寺", "西岭雪"})
        text += std::string("东海区\t") + name + "\t2001\t127.0.0.1\t7001\t电信三线\t新服\t0\t2026-07-01\t正常\n";
    return text;
}

class SelectionE2ETest : public velmora::test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Each request is counted. The count is atomic because httplib runs handlers on its own
        // threads while the test reads it.
        server.get("/serverlist.ini", [this](const httplib::Request&, httplib::Response& r) {
            ++requests;
            r.set_content(freshCatalogue(), "text/plain");
        });
        // The URL is written before any launch, so the first run already sees it.
        writeSettings("\"CatalogueURL\": \"" + server.url("/serverlist.ini") + "\"");
    }

    LocalHttpServer server;
    std::atomic<int> requests{0};
};

TEST_F(SelectionE2ETest, PulledCatalogueChosenAndSavedSurvivesARestart) {
    {
        ChildProcess app;
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr-1.txt"));
        run(app, "wait 0.5");
        run(app, "tap 编辑");
        run(app, "wait 1");
        auto shipped = app.command("dump");
        EXPECT_TRUE(dumpShows(shipped, "选择服务器"));
        // The shipped list lacks these names, so seeing them later can only come from the pull.
        EXPECT_FALSE(dumpShows(shipped, "北冥城"));

        run(app, "pull");
        // The download hands its result over at the next whole second at the earliest.
        run(app, "wait 2.5");
        auto pulled = app.command("dump");
        EXPECT_TRUE(dumpShows(pulled, "东海区"));
        EXPECT_TRUE(dumpShows(pulled, "北冥城"));
        EXPECT_TRUE(dumpShows(pulled, "西岭雪"));
        // Exactly one request shows nothing was fetched at launch and the pull did not repeat.
        EXPECT_EQ(requests.load(), 1);
        // The saved file must match the served text byte for byte.
        EXPECT_EQ(
            platform::FileManager::contentsAtPath(documents() + "/serverlist.ini", ServerCatalogue::kMaxFileBytes),
            freshCatalogue());

        run(app, "tap 北冥城");
        run(app, "tap 西岭雪");
        // "南山寺" is left unchosen, so its absence below shows that only the tapped rows were kept.
        run(app, "tap 保存");
        run(app, "wait 1");
        auto main = app.command("dump");
        EXPECT_FALSE(dumpShows(main, "选择服务器"));
        EXPECT_TRUE(dumpShows(main, "当前监控的服务器"));
        EXPECT_TRUE(dumpShows(main, "北冥城"));
        EXPECT_TRUE(dumpShows(main, "西岭雪"));
        EXPECT_FALSE(dumpShows(main, "南山寺"));
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
    {
        // A new process over the same home and documents sees only what the first run stored.
        ChildProcess app;
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr-2.txt"));
        run(app, "wait 0.5");
        auto restarted = app.command("dump");
        EXPECT_TRUE(dumpShows(restarted, "北冥城"));
        EXPECT_TRUE(dumpShows(restarted, "西岭雪"));
        EXPECT_FALSE(dumpShows(restarted, "南山寺"));
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }
}

}  // namespace
