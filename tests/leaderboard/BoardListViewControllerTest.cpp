/*
 * Drives the leaderboard screen end to end. Each test pushes the screen from a storyboard onto a
 * navigation stack inside a window and lets it fetch its list from a local HTTP server, then
 * inspects the pull-to-refresh header, the table rows and the toast labels. The server handler
 * runs on the server's own thread and shares the reply body, content type, status and a hold flag
 * with the fixture under one mutex. answer() sets the next reply, and hold() with release() keeps
 * a request open so the loading state can be observed. Time moves only through advance() on the
 * manual clock. The tests rely on this to decide whether a request within the same second is
 * answered from the stored reply or goes to the service.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/NSStringZentri.h"
#include "common/RZThemeManager.h"
#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "leaderboard/BoardListViewController.h"
#include "leaderboard/BoardTableViewCell.h"
#include "leaderboard/LeaderboardClasses.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/VelmoraTest.h"

namespace {

using Strings = std::vector<std::string>;

// Builds one list element as JSON text. Level is a bare number while score and update time are
// strings. Nick and the other strings are pasted in unescaped, so they must not contain quotes.
std::string entry(const std::string& nick, const std::string& score, long level, const std::string& updatetime) {
    return R"({"server":"华东区 青龙","nick":")" + nick + R"(","score":")" + score + R"(","level":)" +
           std::to_string(level) + R"(,"createtime":"2026-06-01 10:00:00","updatetime":")" + updatetime + R"("})";
}

std::string listOf(int count) {
    std::string body = R"({"list":[)";
    for (int i = 0; i < count; ++i) {
        if (i) body += ",";
        // Entry i gets nick number i+1, score 10000 - i and level 2 << (i % 12). For example, i =
        // 2 gives score 9998 and level 8, and the levels repeat every 12 entries.
        body += entry("玩家" + std::to_string(i + 1), std::to_string(10000 - i), 2 << (i % 12), "2026-06-14 08:59:59");
    }
    return body + "]}";
}

// The leaderboard screen pushed over a stand-in game screen, against a local leaderboard
// service whose answer each test sets.
class BoardListTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        registerLeaderboardClasses();
        platform::HttpClient::shared().setBaseUrl(server.url("/korvethboard/"));
        // The request is counted before the hold, so a test can see requests == 1 while the reply
        // is still held. The wait releases the mutex while it blocks, so answer() and release()
        // can still lock it.
        server.post("/korvethboard/user/list.json", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock lock(mutex_);
            ++requests;
            released_.wait(lock, [this] { return !holding_; });
            // Status, body and type are read only after the wait. An answer() made while a request
            // is held therefore shapes that same reply.
            r.status = status_;
            r.set_content(body_, contentType_);
        });
        game = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(game);
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        // Releases any held request first, so a handler blocked in wait can return before the
        // screen, window and server are torn down.
        release();
        screen.reset();
        window.reset();
        navigation.reset();
        game.reset();
        VelmoraTest::TearDown();
    }

    void answer(const std::string& body, const std::string& contentType = "application/json", int status = 200) {
        std::lock_guard lock(mutex_);
        body_ = body;
        contentType_ = contentType;
        status_ = status;
    }
    // Replies wait until release().
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        // Notifies after unlocking so a woken handler can take the mutex at once. notify_all wakes
        // every held request, not just one.
        released_.notify_all();
    }

    std::shared_ptr<BoardListViewController> openScreen() {
        auto opened = platform::Storyboard::storyboardWithName("MainView")
                          ->instantiate<BoardListViewController>("BoardListViewController");
        navigation->pushViewController(opened, false);
        // Laying out loads the view. In these tests that also starts the first list load, which is
        // why the header is already loading right after this call.
        opened->view()->layoutIfNeeded();
        return opened;
    }

    // The header is found through the table view, so screen must be set before this is called.
    std::shared_ptr<RivoPullToRefreshView> header() const { return pullToRefreshView(*screen->boardTableView()); }
    bool waitIdle() {
        // Returns false if the header never gets back to idle, and callers assert on that result.
        return runUntil([this] { return header()->state() == RivoPullToRefreshStateIdle; });
    }
    // Opens the screen and waits for its first load to end.
    void openAndLoad() {
        screen = openScreen();
        ASSERT_TRUE(waitIdle());
    }
    // A new list request must not be answered from the cache: the next second.
    void pullToRefreshLater() {
        advance(1.0);
        auto table = screen->boardTableView();
        table->beginDrag({160, 100});
        // A 200-point drag that is then released is enough to trigger a load. No display pass is
        // needed between the steps.
        table->dragTo({160, 300});
        table->endDrag();
    }

    std::shared_ptr<BoardTableViewCell> row(long r) {
        auto table = screen->boardTableView();
        // Scrolls so the row sits 100 points below the top, clamped at zero, then lays out so the
        // table has made the row's cell before it is asked for.
        auto rect = table->rectForRowAtIndexPath({0, r});
        table->setContentOffset({0, std::max(0.0, rect.minY() - 100)}, false);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<BoardTableViewCell>(table->cellForRowAtIndexPath({0, r}));
    }

    Strings toastTexts() const {
        Strings texts;
        // Toasts are found as labels one level down inside any subview of the screen's view other
        // than the table. A label with no text counts as an empty string.
        for (const auto& box : screen->view()->subviews()) {
            if (std::dynamic_pointer_cast<platform::TableView>(box)) continue;
            for (const auto& part : box->subviews())
                if (auto label = std::dynamic_pointer_cast<platform::Label>(part))
                    texts.push_back(label->text().value_or(""));
        }
        return texts;
    }

    velmora::test::LocalHttpServer server;
    std::atomic<int> requests{0};
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::ViewController> game;
    std::shared_ptr<BoardListViewController> screen;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    // While this is true, every incoming request waits in the handler.
    bool holding_ = false;
    // The default reply is an empty list, sent as JSON with status 200.
    std::string body_ = R"({"list":[]})";
    std::string contentType_ = "application/json";
    int status_ = 200;
};

TEST_F(BoardListTest, OpensWithTitleBackButtonAndTheFirstLoadRunning) {
    // Holding the reply keeps the first load running, so its loading state and header setup can be
    // checked.
    hold();
    screen = openScreen();
    EXPECT_EQ(screen->title(), "排行榜");
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    EXPECT_EQ(header()->titles(),
              (std::array<std::string, 3>{"下拉更新排行榜信息...", "释放开始更新...", "加载中..."}));
    EXPECT_EQ(header()->textColor(), platform::Color::lightGrayColor());
    auto table = screen->boardTableView();
    EXPECT_EQ(table->separatorInset(), platform::EdgeInsets{});
    EXPECT_EQ(table->layoutMargins(), platform::EdgeInsets{});
    release();
    ASSERT_TRUE(waitIdle());
    // Only the automatic first load reached the server.
    EXPECT_EQ(requests, 1);

    auto back = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image());
    EXPECT_EQ(back->tintColor(), platform::Color::blackColor());
    // The back button pops the screen, and advance gives the pop time to finish.
    back->perform();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), game);
}

TEST_F(BoardListTest, ServiceDownOnTheFirstVisit) {
    // Points the client at a port with nothing listening, so the load fails without any reply.
    platform::HttpClient::shared().setBaseUrl("http://127.0.0.1:" + std::to_string(server.closedPort()) +
                                              "/korvethboard/");
    screen = openScreen();
    double madeWith = header()->lastUpdateDate();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(screen->boardArray().empty());
    EXPECT_EQ(screen->boardTableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(toastTexts(), Strings{"请求失败"});
    // A failed load leaves the header's last update time at the value it had when the screen was
    // made.
    EXPECT_EQ(header()->lastUpdateDate(), madeWith);
    // The toast is still present after 5.1 seconds and gone 0.5 seconds later, so it lasts between
    // 5.1 and 5.6 seconds.
    advance(0.2 + 4.9);
    EXPECT_EQ(toastTexts().size(), 1u);
    advance(0.5);
    EXPECT_TRUE(toastTexts().empty());
}

TEST_F(BoardListTest, RowsShowRankThemeColoursLevelNamesAndMinutes) {
    // The theme is set before the screen opens so the rows pick up its colour.
    RZThemeManager::shareRZThemeManager().setCurrentThemeIndex(3);
    // The second row has level 0 and a date with no time, which exercises both fallbacks. The loop
    // adds 8 more rows, for 10 in all.
    std::string rows = entry("甲", "9000", 4096, "2026-06-14 08:30:59") + "," + entry("乙", "8000", 0, "2026-06-14");
    for (int i = 3; i <= 10; ++i) rows += "," + entry("丙" + std::to_string(i), "100", 2, "2026-06-14 07:00:00");
    // Even when served as text/html, the JSON body still fills the list.
    answer(R"({"list":[)" + rows + "]}", "text/html");
    openAndLoad();
    ASSERT_EQ(screen->boardArray().size(), 10u);
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_EQ(header()->lastUpdateDate(), platform::dateNow());

    auto first = row(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->indexLabel()->text(), "1");
    EXPECT_EQ(first->nickLabel()->text(), "甲");
    EXPECT_EQ(first->scoreLabel()->text(), "9000");
    EXPECT_EQ(first->serverLabel()->text(), "华东区 青龙");
    EXPECT_EQ(first->levelLabel()->text(), "等级: " + getLevelNameBy(4096));
    // Only the minutes are shown: the seconds are cut off.
    EXPECT_EQ(first->timeLabel()->text(), "2026-06-14 08:30");
    auto theme = RZThemeManager::shareRZThemeManager().currentThemeColor();
    EXPECT_EQ(first->indexLabel()->backgroundColor(), theme);
    EXPECT_EQ(first->scoreLabel()->backgroundColor(), theme);
    EXPECT_DOUBLE_EQ(first->indexLabel()->layer().cornerRadius(), 13);
    EXPECT_DOUBLE_EQ(first->scoreLabel()->layer().cornerRadius(), 5);
    EXPECT_TRUE(first->indexLabel()->clipsToBounds());

    auto second = row(1);
    // Level 0 shows the number instead of a level name, and a time with no clock part is shown as
    // given.
    EXPECT_EQ(second->levelLabel()->text(), "等级: 0");
    EXPECT_EQ(second->timeLabel()->text(), "2026-06-14");
    EXPECT_EQ(row(9)->indexLabel()->text(), "10");
    // Every row is 80 points high, whatever its content.
    for (long r : {0L, 1L, 9L}) EXPECT_DOUBLE_EQ(screen->boardTableView()->rectForRowAtIndexPath({0, r}).height(), 80);
}

TEST_F(BoardListTest, EmptyListShowsNoDataAndKeepsEarlierRows) {
    openAndLoad();  // {"list": []}
    // An empty list shows a toast and leaves the array empty.
    EXPECT_EQ(toastTexts(), Strings{"暂无数据"});
    EXPECT_TRUE(screen->boardArray().empty());

    answer(listOf(3));
    pullToRefreshLater();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(screen->boardArray().size(), 3u);

    advance(6);  // the first toast is gone
    answer(R"({"list":[]})");
    pullToRefreshLater();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(toastTexts(), Strings{"暂无数据"});
    // The second empty reply shows the toast again but keeps the three rows from before.
    EXPECT_EQ(screen->boardArray().size(), 3u);
    EXPECT_EQ(row(2)->nickLabel()->text(), "玩家3");
    // One request for each load: the first load and the two pulls.
    EXPECT_EQ(requests, 3);
}

TEST_F(BoardListTest, BodyThatIsNotJsonOnlyStopsTheControlAndSetsTheTime) {
    answer(listOf(2));
    openAndLoad();
    double firstLoad = header()->lastUpdateDate();
    // Markup, cut-off JSON and a bare number are each tried as the reply to a pull.
    for (const char* body : {"<html>busy</html>", "{\"list\": [", "42"}) {
        SCOPED_TRACE(body);
        answer(body, "text/html");
        pullToRefreshLater();
        ASSERT_TRUE(waitIdle());
        // Even an unparsable body advances the update time, unlike a failed request or a failed
        // status.
        EXPECT_GT(header()->lastUpdateDate(), firstLoad);
        EXPECT_EQ(screen->boardArray().size(), 2u);
    }
    // "42" parses to no object or array: no reply at all, so no toast either.
    EXPECT_TRUE(toastTexts().empty());
}

TEST_F(BoardListTest, FailedStatusShowsRequestFailedAndKeepsRows) {
    answer(listOf(2));
    openAndLoad();
    double loaded = header()->lastUpdateDate();
    // A status of 500 counts as a failure even though the body holds a valid five-row list.
    answer(listOf(5), "application/json", 500);
    pullToRefreshLater();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(toastTexts(), Strings{"请求失败"});
    EXPECT_EQ(screen->boardArray().size(), 2u);
    EXPECT_EQ(header()->lastUpdateDate(), loaded);
}

TEST_F(BoardListTest, PullWhileLoadingStartsNoSecondLoad) {
    hold();
    screen = openScreen();
    // Waits until the held request has reached the handler, so the screen is certainly loading
    // before the pulls.
    ASSERT_TRUE(runUntil([this] { return requests == 1; }));
    pullToRefreshLater();
    // Both pulls happen while a load is running, and neither starts a request.
    pullToRefreshLater();
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    // Set while the request is held, this answer becomes the one pending reply.
    answer(listOf(1));
    release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(screen->boardArray().size(), 1u);
}

TEST_F(BoardListTest, ScreenOpenedWithinTheSameSecondShowsTheStoredReply) {
    answer(listOf(4));
    openAndLoad();
    navigation->popViewControllerAnimated(false);
    // The same second: the list request is answered from the cache, which brings no reply
    // text; the rows come from the stored reply, read off the main thread.
    screen = openScreen();
    ASSERT_TRUE(runUntil([this] { return header()->state() == RivoPullToRefreshStateIdle; }));
    ASSERT_TRUE(runUntil([this] { return screen->boardArray().size() == 4u; }));
    // The reopened screen made no request of its own.
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(toastTexts().empty());
}

TEST_F(BoardListTest, AScreenOpenedLaterShowsTheStoredListUntilTheFreshOneComes) {
    answer(listOf(4));
    openAndLoad();
    navigation->popViewControllerAnimated(false);
    screen.reset();
    advance(90);  // another stamp: the load goes to the service
    hold();
    answer(listOf(2));
    screen = openScreen();
    // The stored four rows appear while the fresh request is still held.
    ASSERT_TRUE(runUntil([this] { return screen->boardArray().size() == 4u; })) << "the stored list at once";
    EXPECT_EQ(header()->state(), RivoPullToRefreshStateLoading);
    EXPECT_EQ(row(3)->nickLabel()->text(), "玩家4");
    release();
    ASSERT_TRUE(waitIdle());
    // The fresh reply replaces the stored rows.
    EXPECT_EQ(screen->boardArray().size(), 2u) << "then the fresh one";
    EXPECT_EQ(requests, 2);

    // When the load fails, the stored list (now the fresh one) still shows.
    navigation->popViewControllerAnimated(false);
    advance(90);
    // Another 90 seconds moves to a new stamp, so this load goes to the service and fails. The two
    // stored rows must still appear.
    answer(listOf(5), "application/json", 500);
    screen = openScreen();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(runUntil([this] { return screen->boardArray().size() == 2u; }));
    EXPECT_EQ(toastTexts(), Strings{"请求失败"});
}

TEST_F(BoardListTest, TheScreenMapsTheLayersReplyParsedOnceOffTheMainThread) {
    answer(listOf(300));
    // The parse counters are global, so the test compares the differences across each load.
    const auto before = platform::HttpRequest::parseCountsForTesting();
    openAndLoad();
    ASSERT_EQ(screen->boardArray().size(), 300u);
    const auto after = platform::HttpRequest::parseCountsForTesting();
    EXPECT_EQ(after.total - before.total, 1) << "the body, once (nothing was stored before)";
    // None of the parsing ran on the main thread.
    EXPECT_EQ(after.onMainThread - before.onMainThread, 0);

    // A body that is not JSON, under a type the layer does not parse as JSON, is not parsed again either.
    answer("<html>busy</html>", "text/html");
    pullToRefreshLater();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(platform::HttpRequest::parseCountsForTesting().total - after.total, 1)
        << "the pull's reply, once, by the layer";
    EXPECT_EQ(platform::HttpRequest::parseCountsForTesting().onMainThread, after.onMainThread);
    // The unparsable pull reply keeps the earlier 300 rows.
    EXPECT_EQ(screen->boardArray().size(), 300u);
    EXPECT_EQ(row(299)->nickLabel()->text(), "玩家300");
}

TEST_F(BoardListTest, LoadEndingAfterThePopStillRuns) {
    hold();
    answer(listOf(2));
    screen = openScreen();
    // The weak pointer watches the screen without keeping it alive.
    std::weak_ptr<BoardListViewController> weak = screen;
    ASSERT_TRUE(runUntil([this] { return requests == 1; }));
    navigation->popViewControllerAnimated(false);
    screen.reset();
    EXPECT_FALSE(weak.expired());  // held by the load's callbacks
    release();
    // Once the held reply is released and the load ends, the screen is freed.
    ASSERT_TRUE(runUntil([&weak] { return weak.expired(); }));
}

TEST_F(BoardListTest, LongListMakesOnlyTheVisibleRows) {
    // A type the local server does not compress: the test measures the screen, not the server.
    answer(listOf(10000), "application/octet-stream");
    openAndLoad();
    ASSERT_EQ(screen->boardArray().size(), 10000u);
    auto table = screen->boardTableView();
    table->layoutIfNeeded();
    size_t shown = table->visibleCells().size();
    EXPECT_GT(shown, 0u);
    // With 80-point rows, at most the rows that fit in the table's height plus two partly shown
    // ones may exist. For example, a 500-point table allows 6 + 2 = 8.
    EXPECT_LE(shown, static_cast<size_t>(table->bounds().height() / 80) + 2);
    auto last = row(9999);
    ASSERT_TRUE(last);
    // The rank is the row's one-based position.
    EXPECT_EQ(last->indexLabel()->text(), "10000");
    // After scrolling to the end, the count stays within the same bound, so cells are not kept for
    // every row scrolled past.
    EXPECT_LE(table->visibleCells().size(), static_cast<size_t>(table->bounds().height() / 80) + 2);
}

}  // namespace
