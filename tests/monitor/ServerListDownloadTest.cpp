/*
 * Tests the server list screen's catalogue download. The fixture stores a catalogue, points the
 * catalogue URL at a local HTTP server or port, opens the screen and makes the pull-to-refresh
 * header load. On the manual clock, downloadOnManualClock runs the transfer and lets the hand-over
 * delay pass. Tests then compare serverlist.ini, the screen's sections, tiles, the header's state
 * and last update date, and the alerts shown. Failures (bad bodies, closed ports, dropped
 * connections, a refused curl option, a missing libcurl, a timeout) must keep the stored file and
 * list and show kFailure once. Direct calls to catalogueDownloadCompletion check that bodies are
 * checked, written and parsed off the main thread, in order, and what a failed write leaves.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <filesystem>

#include <csignal>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/OptionalLibrary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlTransfer.h"
#include "tests/monitor/ServerListTestSupport.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LocalTcpListener.h"

using serverlist_test::line;

namespace {

// The alert text every failed download must show, compared exactly.
const std::string kFailure = "获取最新列表失败,请检查网络";

std::string storedCatalogue() {
    // Three servers in two sections. expectStoredCatalogueKept checks these exact bytes, sections
    // and counts.
    return line("青龙区", "天山雪") + line("青龙区", "洞庭秋") + line("白虎区", "大漠孤烟");
}

std::string freshCatalogue() {
    // Shares the name 天山雪 with the stored catalogue, so a server chosen before the download can
    // stay chosen afterwards with a different IP.
    return line("玄武区", "雁门关", "127.0.0.16") + line("玄武区", "天山雪", "127.0.0.17") +
           line("朱雀区", "烟雨江南", "127.0.0.11") + line("朱雀区", "落花流水", "127.0.0.12");
}

// Its sections differ from freshCatalogue's, so a test can tell which of two hand-overs was stored
// last.
std::string otherCatalogue() { return line("青龙区", "天山雪") + line("勾陈区", "雪落无声"); }

}  // namespace

class ServerListDownloadTest : public serverlist_test::ServerListFixture {
protected:
    void SetUp() override {
        ServerListFixture::SetUp();
        writeCatalogue(storedCatalogue());
    }

    // Points the catalogue URL at a local port.
    void useCatalogueURL(const std::string& url) {
        // Writes a JSON overlay holding the URL, points VELMORA_INFO at it and reloads the bundle,
        // so the next download uses the new URL.
        std::string overlay = home() + "/info-overlay.json";
        writeFile(overlay, "{\"CatalogueURL\": \"" + url + "\"}");
        setenv("VELMORA_INFO", overlay.c_str(), 1);
        platform::Bundle::main().reloadForTesting();
    }
    void serveCatalogue(const std::string& body, int status = 200, const std::string& type = "text/plain") {
        // The handler captures body, status and type by value, so it stays valid after this call
        // returns.
        server.get("/serverlist.ini", [body, status, type](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(body, type);
        });
        useCatalogueURL(server.url("/serverlist.ini"));
    }

    // On the manual clock: the download runs (advancing waits for it to hand over its result),
    // then the hand-over delay of a download that stayed within one whole second passes.
    void downloadOnManualClock() {
        header()->startAnimating();
        advance(0);
        ASSERT_EQ(header()->state(), RivoPullToRefreshStateLoading) << "handed over at once";
        // 0.999 s is still short of the one-second hand-over delay; the further 0.002 s passes it,
        // so the result is applied.
        advance(0.999);
        ASSERT_EQ(header()->state(), RivoPullToRefreshStateLoading) << "handed over too early";
        advance(0.002);
    }

    std::string fileBytes() const {
        return platform::FileManager::contentsAtPath(cataloguePath(), ServerCatalogue::kMaxFileBytes)
            .value_or("<none>");
    }

    // The catalogue, file and list, is the stored one; the failure was shown; the control rests.
    void expectStoredCatalogueKept(double lastUpdate, const std::string& label) {
        EXPECT_EQ(fileBytes(), storedCatalogue()) << label;
        EXPECT_EQ(screen->sectionList(), (std::vector<std::string>{"青龙区", "白虎区"})) << label;
        EXPECT_EQ(screen->serverListArray().size(), 3u) << label;
        EXPECT_EQ(table()->numberOfSections(), 2) << label;
        EXPECT_TRUE(tileNamed("大漠孤烟")) << label;
        EXPECT_EQ(alertMessages(), (std::vector<std::string>{kFailure})) << label;
        EXPECT_EQ(header()->lastUpdateDate(), lastUpdate) << label;
        EXPECT_EQ(header()->state(), RivoPullToRefreshStateIdle) << label;
        // Only the catalogue and the database may remain in documents. The error_code overload
        // keeps a missing directory from throwing.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(documents(), ec))
            EXPECT_TRUE(entry.path().filename() == "serverlist.ini" || entry.path().filename() == "Velmora.sqlite")
                << label << ": left behind " << entry.path();
    }

    // Local HTTP server on which each test registers its handlers by path.
    velmora::test::LocalHttpServer server;
};

TEST_F(ServerListDownloadTest, AFreshCatalogueReplacesTheFileAndTheListAfterTheWholeSecond) {
    useManualClock();
    serveCatalogue(freshCatalogue());
    storeServers({"天山雪"});
    openScreen();
    EXPECT_TRUE(looksChosen(*tileNamed("天山雪")));
    double before = header()->lastUpdateDate();
    // Moving the clock 30 s makes the new last update date measurably later than the one read
    // before.
    advance(30);

    downloadOnManualClock();
    EXPECT_EQ(fileBytes(), freshCatalogue());
    EXPECT_EQ(screen->sectionList(), (std::vector<std::string>{"玄武区", "朱雀区"}));
    EXPECT_EQ(table()->numberOfSections(), 2);
    EXPECT_FALSE(tileNamed("大漠孤烟"));
    ASSERT_TRUE(tileNamed("烟雨江南"));
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateIdle);
    EXPECT_NEAR(header()->lastUpdateDate(), platform::dateNow(), 0.01);
    EXPECT_GT(header()->lastUpdateDate(), before);
    EXPECT_TRUE(alertMessages().empty());
    // The chosen list is untouched and shows again on the new tiles.
    EXPECT_EQ(screen->selectedCityArray(), (std::vector<std::string>{"天山雪"}));
    EXPECT_TRUE(looksChosen(*tileNamed("天山雪")));
    EXPECT_FALSE(looksChosen(*tileNamed("雁门关")));

    // Saving now hands over the record of the new catalogue.
    screen->navigationItem()->rightBarButtonItem()->perform();
    advance(1.0);
    ASSERT_EQ(presenting->received.size(), 1u);
    EXPECT_EQ(presenting->received[0][0]->serverIP(), "127.0.0.17");
}

TEST_F(ServerListDownloadTest, PullingTheListDownStartsTheDownload) {
    useManualClock();
    int requests = 0;
    server.get("/serverlist.ini", [&requests](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content(freshCatalogue(), "text/plain");
    });
    useCatalogueURL(server.url("/serverlist.ini"));
    openScreen();
    // Dragging from y 100 to 300 pulls past the trigger point, and releasing starts loading.
    table()->beginDrag({160, 100});
    table()->dragTo({160, 300});
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateTriggered);
    table()->endDrag();
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    // Pulling again while loading starts nothing more.
    table()->beginDrag({160, 100});
    table()->dragTo({160, 300});
    table()->endDrag();
    advance(0);
    advance(1.0);
    // requests counts server hits; the second pull, made while loading, added none.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(fileBytes(), freshCatalogue());
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateIdle);
}

TEST_F(ServerListDownloadTest, HandOverWaitsOnlyWithinOneWholeSecond) {
    struct Case {
        double t0, t1, delay;
    } cases[] = {
        {100.0, 100.0, 1}, {100.2, 100.9, 1}, {100.9, 101.1, 0}, {100.0, 103.5, 0}, {101.5, 100.2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerListViewController::handOverDelay(c.t0, c.t1), c.delay) << c.t0 << " " << c.t1;
}

TEST_F(ServerListDownloadTest, BodiesThatAreNoCatalogueKeepTheStoredOne) {
    useManualClock();
    struct Case {
        const char* label;
        std::string body;
        int status;
        const char* type;
    } cases[] = {
        {"empty body", "", 200, "text/plain"},
        {"HTML error page", "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>",
         404, "text/html"},
        {"contains error", freshCatalogue() + "{\"error\": \"quota\"}\n", 200, "text/plain"},
        {"not UTF-8", freshCatalogue() + line("玄武区", "\xc3\x28\xff"), 200, "application/octet-stream"},
    };
    openScreen();
    double lastUpdate = header()->lastUpdateDate();
    for (const auto& c : cases) {
        serveCatalogue(c.body, c.status, c.type);
        downloadOnManualClock();
        expectStoredCatalogueKept(lastUpdate, c.label);
        // Clears the alert, so the next case's check for exactly one alert starts from none.
        platform::OverlayPanel::removeAllPanelsForTesting();
    }
}

TEST_F(ServerListDownloadTest, AFiftyMegabyteBodyOfNoCatalogueKeepsTheStoredOne) {
    // Real time: a body this large takes seconds to cross the loopback.
    serveCatalogue(std::string(size_t{50} * 1024 * 1024, 'x'));
    openScreen();
    double lastUpdate = header()->lastUpdateDate();
    header()->startAnimating();
    // Waits up to 60 s of real time for the failure alert instead of advancing the manual clock.
    ASSERT_TRUE(runUntil([] { return !platform::AlertView::visibleAlerts().empty(); }, 60.0));
    expectStoredCatalogueKept(lastUpdate, "50 MB");
}

TEST_F(ServerListDownloadTest, NoAnswerShowsTheFailureAndKeepsTheStoredCatalogue) {
    useManualClock();
    openScreen();
    double lastUpdate = header()->lastUpdateDate();

    // closedPort gives a port with no listener, so the connection is refused at once.
    useCatalogueURL("http://127.0.0.1:" + std::to_string(velmora::test::LocalHttpServer::closedPort()) +
                    "/serverlist.ini");
    downloadOnManualClock();
    expectStoredCatalogueKept(lastUpdate, "closed port");
    platform::OverlayPanel::removeAllPanelsForTesting();

    // A listener that takes the connection and hangs up without a word.
    velmora::test::LocalTcpListener listener;
    // The thread accepts one connection within 5 s and shuts it down, so the client gets no
    // response. The join before the checks ensures the thread has ended.
    std::thread hangUp([&listener] {
        int fd = listener.accept(5.0);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    });
    useCatalogueURL("http://127.0.0.1:" + std::to_string(listener.port()) + "/serverlist.ini");
    downloadOnManualClock();
    hangUp.join();
    expectStoredCatalogueKept(lastUpdate, "connection dropped");
}

TEST_F(ServerListDownloadTest, ADownloadThatCannotBeRestrictedIsNeverSent) {
    useManualClock();
    std::atomic<int> requests{0};
    server.get("/serverlist.ini", [&requests](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content(freshCatalogue(), "text/plain");
    });
    useCatalogueURL(server.url("/serverlist.ini"));
    openScreen();
    double lastUpdate = header()->lastUpdateDate();
    // Makes setting CURLOPT_PROTOCOLS_STR fail. The test expects no request to reach the server
    // when the protocol restriction cannot be set, and the refusal is lifted before the checks.
    platform::CurlTransfer::refuseOptionForTesting(CURLOPT_PROTOCOLS_STR);
    downloadOnManualClock();
    platform::CurlTransfer::refuseOptionForTesting(std::nullopt);
    EXPECT_EQ(requests, 0);
    expectStoredCatalogueKept(lastUpdate, "not restricted");
}

TEST_F(ServerListDownloadTest, WithoutLibcurlTheDownloadFailsAndKeepsTheStoredCatalogue) {
    if (velmora::test::rerunInFreshProcess()) return;
    // Points the libcurl load at a file name that does not exist, so loading fails. The log line
    // checked at the end names that file.
    ASSERT_TRUE(platform::openLibraryFromForTesting("libcurl", "libcurl-velmora-absent.so.4"));
    std::atomic<int> asked{0};
    server.get("/serverlist.ini", [&asked](const httplib::Request&, httplib::Response& r) {
        ++asked;
        r.set_content(freshCatalogue(), "text/plain");
    });
    useCatalogueURL(server.url("/serverlist.ini"));
    useManualClock();
    openScreen();
    double lastUpdate = header()->lastUpdateDate();
    downloadOnManualClock();
    expectStoredCatalogueKept(lastUpdate, "no libcurl");
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(logged("libcurl (libcurl-velmora-absent.so.4) is not available"));
}

TEST_F(ServerListDownloadTest, AServerThatNeverAnswersTimesOutAfterTenSeconds) {
    // Real time: the transfer's own timeout ends it.
    server.hang("/serverlist.ini");
    useCatalogueURL(server.url("/serverlist.ini"));
    openScreen();
    double lastUpdate = header()->lastUpdateDate();
    auto started = std::chrono::steady_clock::now();
    header()->startAnimating();
    ASSERT_TRUE(runUntil([] { return !platform::AlertView::visibleAlerts().empty(); }, 20.0));
    // At least 9 s of steady time must pass before the alert, leaving slack under the ten-second
    // transfer timeout; runUntil caps the wait at 20 s.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
    expectStoredCatalogueKept(lastUpdate, "no answer");
}

TEST_F(ServerListDownloadTest, ADownloadOutlivesItsScreen) {
    useManualClock();
    serveCatalogue(freshCatalogue());
    openScreen();
    // The weak_ptr watches the screen without keeping it alive.
    std::weak_ptr<ServerListViewController> weak = screen;
    header()->startAnimating();
    screen->navigationItem()->leftBarButtonItem()->perform();
    advance(0);
    // After the dismiss, the test drops its own references, leaving the pending download as the
    // screen's only owner until its hand-over runs.
    screen.reset();
    navigation.reset();
    EXPECT_FALSE(weak.expired()) << "the download holds the screen";
    advance(1.0);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(isPresented());
    EXPECT_EQ(fileBytes(), freshCatalogue());
    EXPECT_TRUE(alertMessages().empty());

    // The failure alert still shows once the screen has gone.
    useCatalogueURL("http://127.0.0.1:" + std::to_string(velmora::test::LocalHttpServer::closedPort()) + "/x.ini");
    openScreen();
    weak = screen;
    header()->startAnimating();
    presenting->dismissViewControllerAnimated(false);
    screen.reset();
    navigation.reset();
    advance(0);
    advance(1.0);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{kFailure}));
    EXPECT_EQ(fileBytes(), freshCatalogue());
}

TEST_F(ServerListDownloadTest, TheListFollowsTheHandOverOnceTheBodyIsStored) {
    useManualClock();
    openScreen();
    const double lastUpdate = header()->lastUpdateDate();
    advance(30);
    // Calls the completion handler directly with the body, without any network transfer.
    screen->catalogueDownloadCompletion(freshCatalogue());
    // The check, the write and the parse happen off the main thread: the list is not yet
    // replaced in the turn of the hand-over.
    EXPECT_EQ(screen->sectionList(), (std::vector<std::string>{"青龙区", "白虎区"}));
    EXPECT_EQ(header()->lastUpdateDate(), lastUpdate);

    // advance(0) lets the off-thread result return on the main thread; only then are the file,
    // list and date updated.
    advance(0);
    EXPECT_EQ(fileBytes(), freshCatalogue());
    EXPECT_EQ(screen->sectionList(), (std::vector<std::string>{"玄武区", "朱雀区"}));
    EXPECT_TRUE(tileNamed("烟雨江南"));
    EXPECT_NEAR(header()->lastUpdateDate(), platform::dateNow(), 0.01);
    EXPECT_TRUE(alertMessages().empty());
}

TEST_F(ServerListDownloadTest, BodiesHandedOverInARowAreStoredInThatOrder) {
    useManualClock();
    const std::string bad = freshCatalogue() + "error\n";
    struct Case {
        const char* label;
        std::string first, second, file;
        std::vector<std::string> sections;
        size_t alerts;
    } cases[] = {
        {"two catalogues", freshCatalogue(), otherCatalogue(), otherCatalogue(), {"青龙区", "勾陈区"}, 0},
        {"a catalogue, then no catalogue", freshCatalogue(), bad, freshCatalogue(), {"玄武区", "朱雀区"}, 1},
        {"no catalogue, then a catalogue", bad, otherCatalogue(), otherCatalogue(), {"青龙区", "勾陈区"}, 1},
    };
    openScreen();
    for (const auto& c : cases) {
        // Each case restores the stored catalogue on disk; the screen and its list carry over from
        // the previous case.
        writeCatalogue(storedCatalogue());
        screen->catalogueDownloadCompletion(c.first);
        screen->catalogueDownloadCompletion(c.second);
        advance(0);
        EXPECT_EQ(fileBytes(), c.file) << c.label;
        EXPECT_EQ(screen->sectionList(), c.sections) << c.label;
        EXPECT_EQ(alertMessages().size(), c.alerts) << c.label;
        platform::OverlayPanel::removeAllPanelsForTesting();
    }
}

TEST_F(ServerListDownloadTest, AFailedWriteShowsWhatTheFileStillHolds) {
    useManualClock();
    // Larger than the write is allowed to grow a file below.
    std::string fresh;
    for (int i = 0; i < 20; ++i) fresh += line("玄武区", "雁门关" + std::to_string(i));
    struct Case {
        const char* label;
        std::string onDisk;
        std::vector<std::string> sections;
    } cases[] = {
        {"a catalogue changed since the screen read it", otherCatalogue(), {"青龙区", "勾陈区"}},
        {"no usable catalogue: the list stays", "error", {"青龙区", "白虎区"}},
    };
    for (const auto& c : cases) {
        writeCatalogue(storedCatalogue());
        openScreen();
        // The file changes after the screen read it, so after the failed write the list follows
        // what the file now holds, or stays when that is no catalogue.
        writeCatalogue(c.onDisk);
        advance(30);
        // Files may grow to 1 KB only, and writing past that fails rather than kills.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A 1024-byte soft limit, with the hard limit unchanged so the saved limit can be
        // restored.
        const rlimit small{1024, saved.rlim_max};
        auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        // Captures console output so logged can find the write error message.
        platform::DebugConsole::startCapture();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        screen->catalogueDownloadCompletion(fresh);
        advance(0);
        // The limit and signal handler are restored before the checks, so later writes are no
        // longer bound by 1 KB.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);

        EXPECT_TRUE(logged("serverlist.ini not written: cannot write: " + std::string(std::strerror(EFBIG))))
            << c.label;
        EXPECT_EQ(fileBytes(), c.onDisk) << c.label;
        EXPECT_EQ(screen->sectionList(), c.sections) << c.label;
        // The date still updates and no alert shows: a failed write is logged but not reported as
        // a failed download.
        EXPECT_NEAR(header()->lastUpdateDate(), platform::dateNow(), 0.01) << c.label;
        EXPECT_TRUE(alertMessages().empty()) << c.label;
        presenting->dismissViewControllerAnimated(false);
    }
}
