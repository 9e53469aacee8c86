/*
 * Drives the monitoring main screen through MainScreenFixture on a manual clock. Tests show the
 * screen, press its start button, advance time, and read back its tiles, attempt line, toasts,
 * alerts and stored server selection. Probes run against local TCP listeners, against ports that
 * refuse, or against a host-name lookup held by StuckResolver, and the tone player shows when an
 * open server is reported. Selection storage goes through the shared sqlite store, including a
 * process killed mid-write, a read-only or locked store and a damaged file. Other tests cover
 * interval clamping, navigation, the background picture and notifications after the screen is
 * gone.
 */
#include <gtest/gtest.h>

#include <netdb.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/CommonNames.h"
#include "common/RZThemeManager.h"
#include "monitor/MonitorNames.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HostResolver.h"
#include "platform/sdk/AdBannerView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/monitor/MainScreenTestSupport.h"

using namespace mainscreen_test;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {

class MainScreenTest : public MainScreenFixture {
protected:
    // The toast boxes on the screen's view: views holding one label.
    std::vector<std::string> toastTexts() {
        // A toast is taken to be any direct subview of the screen's view that has exactly one
        // subview, and that subview a Label. A label without text reads as an empty string.
        std::vector<std::string> texts;
        for (const auto& sub : screen->view()->subviews()) {
            if (sub->subviews().size() != 1) continue;
            if (auto label = std::dynamic_pointer_cast<platform::Label>(sub->subviews().front()))
                texts.push_back(label->text().value_or(""));
        }
        return texts;
    }
};

TEST_F(MainScreenTest, FirstAppearanceFromTheStoryboard) {
    showMainScreen();
    EXPECT_EQ(startTitle(), "开始监控");
    EXPECT_EQ(attemptLine(), "未开启监控");
    EXPECT_EQ(screen->navigationItem()->title(), "当前监控的服务器");
    EXPECT_DOUBLE_EQ(screen->gameButton()->layer().cornerRadius(), 40);
    EXPECT_EQ(screen->preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    EXPECT_FALSE(screen->isStarted());
    // Before any start, the count is already 1 and the interval 3 seconds, with no timer.
    EXPECT_EQ(screen->connectCount(), 1);
    EXPECT_EQ(screen->timerInterval(), 3);
    EXPECT_FALSE(screen->mainTimer());

    const auto theme = RZThemeManager::shareRZThemeManager().currentThemeColor();
    EXPECT_EQ(screen->gameButton()->backgroundColor(), theme);
    EXPECT_EQ(screen->startButton()->backgroundColor(), theme);
    auto left = screen->navigationItem()->leftBarButtonItem();
    auto right = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->title(), "编辑");
    EXPECT_EQ(right->title(), "设置");
    EXPECT_EQ(left->style(), platform::BarButtonItemStyle::Plain);
    EXPECT_EQ(left->tintColor(), theme);
    EXPECT_EQ(right->tintColor(), theme);

    auto banner = screen->bannerView();
    EXPECT_EQ(banner->adUnitID(), platform::Bundle::main().infoString("AdBannerUnitID"));
    EXPECT_EQ(banner->rootViewController().lock(), screen);
    EXPECT_TRUE(banner->hasAd());

    // Every outlet of the scene, the cell and the tile is in the files.
    for (const auto& line : platform::DebugConsole::captured()) {
        EXPECT_EQ(line.find("outlet"), std::string::npos) << line;
        EXPECT_EQ(line.find("unknown view class"), std::string::npos) << line;
    }
    // The screen listens for its three notifications.
    for (const char* name :
         {kConnectedNotification, kTimerIntervalChangedNotification, kDidFinishSetServerNameNotification})
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(name), 1u) << name;
}

TEST_F(MainScreenTest, StartWithoutInternetShowsAlertAndChangesNothing) {
    setInternetReachable(false);
    showMainScreen();
    pressStart();

    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "当前没有网络，请连接网络再试");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 2);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "确定");

    EXPECT_FALSE(screen->isStarted());
    EXPECT_EQ(startTitle(), "开始监控");
    EXPECT_EQ(attemptLine(), "未开启监控");
    EXPECT_TRUE(toastTexts().empty());
    // Ten seconds later still no cycle has run, so the count stays at its initial 1.
    advance(10);
    EXPECT_EQ(screen->connectCount(), 1);
    EXPECT_FALSE(screen->mainTimer());
}

TEST_F(MainScreenTest, MonitoringWithNoServersCountsEveryInterval) {
    showMainScreen();
    EXPECT_EQ(rows(), 0);
    pressStart();
    EXPECT_TRUE(screen->isStarted());
    EXPECT_EQ(startTitle(), "停止监控");
    EXPECT_EQ(attemptLine(), "尝试第1次连接");
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"监控已开启请不要锁屏或退出！"});
    ASSERT_TRUE(screen->mainTimer());
    EXPECT_DOUBLE_EQ(screen->mainTimer()->timeInterval(), 3);

    // The first cycle ran at the press, so the second comes at three seconds.
    advance(3);
    EXPECT_EQ(attemptLine(), "尝试第2次连接");

    // The notice fades in (0.2 s), stays five seconds, then fades out (0.2 s) and is gone.
    const std::vector<std::string> notice{"监控已开启请不要锁屏或退出！"};
    // Times counted from the press: the toast starts fading at 5.2, so it is present at 5.19,
    // still present at 5.39 while fading, and gone at 5.41. The third cycle falls at 6.
    advance(5.2 - 3 - 0.01);
    EXPECT_EQ(toastTexts(), notice) << "shown until its five seconds are up";
    advance(0.2);
    EXPECT_EQ(toastTexts(), notice) << "still fading out";
    advance(0.02);
    EXPECT_TRUE(toastTexts().empty());

    advance(6 - 5.41);
    EXPECT_EQ(attemptLine(), "尝试第3次连接");
}

TEST_F(MainScreenTest, TilesThreeToARow) {
    struct Case {
        int stored;
        long rows;
        std::vector<std::string> lastRow;
    };
    const Case cases[] = {
        {1, 1, {"S1/未开服/Alpha", "hidden", "hidden"}},
        {3, 1, {"S1/未开服/Alpha", "S2/未开服/Alpha", "S3/未开服/Alpha"}},
        {4, 2, {"S4/未开服/Alpha", "hidden", "hidden"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case starts from an empty store that holds only its own servers.
        RZDBManager::shareDBManager().emptyData();
        std::vector<std::shared_ptr<ServerObject>> servers;
        for (int i = 1; i <= c.stored; ++i) servers.push_back(makeServer("S" + std::to_string(i), "Alpha", 1));
        storeServers(servers);
        showMainScreen();
        EXPECT_EQ(rows(), c.rows);
        // These are the last row's three tiles, with any unused places hidden. So 4 servers make 2
        // rows, the second holding S4 and two hidden tiles.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(tileText(c.rows - 1, k), c.lastRow[k]) << k;
        auto firstRow = row(0);
        ASSERT_TRUE(firstRow);
        auto first = tile(firstRow, 0);
        EXPECT_DOUBLE_EQ(first->layer().cornerRadius(), 45);
        EXPECT_DOUBLE_EQ(first->layer().borderWidth(), 1);
        EXPECT_EQ(first->backgroundColor(), platform::Color::white(0, 0.6f));
        EXPECT_EQ(screen->currentServersTableView()->rectForRowAtIndexPath({0, 0}).height(), 110);
        window.reset();
    }
}

TEST_F(MainScreenTest, OpenServerTileTurnsThemeColourAndToneStarts) {
    UserDefaults::standard().setObject(platform::Value("alert1"), kAlertSoundKey);
    // One server sits at a listening port and one at a port that refuses connections.
    velmora::test::LocalTcpListener open;
    auto a = makeServer("Amber", "Alpha", open.port());
    auto b = makeServer("Birch", "Beta", velmora::test::LocalTcpListener::refusedPort());
    storeServers({a, b});
    showMainScreen();
    auto records = screen->currentMonitorServerList();
    ASSERT_EQ(records.size(), 2u);

    pressStart();
    // Once Amber's record is open, its tile still reads closed and no tone plays; both follow on
    // the next cycle.
    ASSERT_TRUE(waitOpen({records[0]}));
    EXPECT_TRUE(logged("成功链接  ServerName:Amber"));
    EXPECT_EQ(tileText(0, 0), "Amber/未开服/Alpha");  // noticed at the next cycle
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());

    advance(3);
    EXPECT_EQ(attemptLine(), "尝试第2次连接");
    // The second cycle reports the open server: the tone starts, and the tile reads open and takes
    // the theme colour. The refused server stays closed.
    EXPECT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());
    EXPECT_EQ(tileText(0, 0), "Amber/已开服/Alpha");
    EXPECT_EQ(tile(row(0), 0)->backgroundColor(), RZThemeManager::shareRZThemeManager().currentThemeColor());
    EXPECT_EQ(tileText(0, 1), "Birch/未开服/Beta");
    EXPECT_FALSE(records[1]->isOpen());
}

TEST_F(MainScreenTest, SecondServerOpeningWhileTonePlaysShowsAtOnce) {
    UserDefaults::standard().setObject(platform::Value("alert1"), kAlertSoundKey);
    velmora::test::LocalTcpListener first;
    const int secondPort = velmora::test::LocalTcpListener::refusedPort();
    storeServers({makeServer("Amber", "Alpha", first.port()), makeServer("Birch", "Beta", secondPort)});
    showMainScreen();
    auto records = screen->currentMonitorServerList();

    pressStart();
    ASSERT_TRUE(waitOpen({records[0]}));
    advance(3);
    ASSERT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());

    // Birch's port, refused until now, starts listening while Amber's tone plays.
    velmora::test::LocalTcpListener second(velmora::test::LocalTcpListener::AtPort{secondPort});
    ASSERT_TRUE(second.isListening());
    advance(3);  // this cycle probes Birch
    ASSERT_TRUE(waitOpen({records[1]}));
    EXPECT_EQ(tileText(0, 1), "Birch/未开服/Beta");

    advance(3);  // the next report redraws although the tone already plays
    EXPECT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());
    EXPECT_EQ(tileText(0, 1), "Birch/已开服/Beta");
}

TEST_F(MainScreenTest, StopPausesToneAndNextStartReportsAtOnce) {
    UserDefaults::standard().setObject(platform::Value("alert1"), kAlertSoundKey);
    velmora::test::LocalTcpListener open;
    storeServers({makeServer("Amber", "Alpha", open.port())});
    showMainScreen();
    auto records = screen->currentMonitorServerList();
    pressStart();
    ASSERT_TRUE(waitOpen(records));
    advance(3);
    ASSERT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());

    // Stopping pauses the tone and clears the timer, but the records keep their open state.
    pressStart();  // stop
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());
    EXPECT_EQ(startTitle(), "开始监控");
    EXPECT_EQ(attemptLine(), "未开启监控");
    EXPECT_FALSE(screen->mainTimer());
    EXPECT_TRUE(records[0]->isOpen());

    // Restarting reports the stored open state without waiting an interval, and the tone starts
    // 0.01 seconds later.
    pressStart();
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());  // posted for after the cycle
    advance(0.01);
    EXPECT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());
}

TEST_F(MainScreenTest, WithoutSoundEveryReportRedraws) {
    // With alert0 stored no tone plays, and the open tile is still redrawn on the next cycle.
    UserDefaults::standard().setObject(platform::Value("alert0"), kAlertSoundKey);
    velmora::test::LocalTcpListener open;
    storeServers({makeServer("Amber", "Alpha", open.port())});
    showMainScreen();
    pressStart();
    ASSERT_TRUE(waitOpen(screen->currentMonitorServerList()));
    advance(3);
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());
    EXPECT_EQ(tileText(0, 0), "Amber/已开服/Alpha");
}

// Attempts 1, 2 and 3 fall at 0, 3 and 6 seconds. The 30 seconds spent stopped add nothing, and
// restarting resumes at 4.
TEST_F(MainScreenTest, CounterContinuesAcrossStopAndStart) {
    showMainScreen();
    pressStart();
    advance(3);
    advance(3);
    EXPECT_EQ(attemptLine(), "尝试第3次连接");
    pressStart();
    EXPECT_EQ(attemptLine(), "未开启监控");
    advance(30);
    pressStart();
    EXPECT_EQ(attemptLine(), "尝试第4次连接");
}

TEST_F(MainScreenTest, IntervalChangeWhileRunningRestartsTimerWithoutCycle) {
    velmora::test::LocalTcpListener open;
    storeServers({makeServer("Amber", "Alpha", open.port())});
    showMainScreen();
    pressStart();
    advance(1);
    auto before = screen->mainTimer();

    // One second into the run, the announced 7 replaces the timer: the old timer is invalidated
    // and no extra cycle runs.
    NotificationCenter::defaultCenter().postNotificationName(kTimerIntervalChangedNotification, platform::Value(7));
    EXPECT_EQ(screen->timerInterval(), 7);
    ASSERT_TRUE(screen->mainTimer());
    EXPECT_NE(screen->mainTimer(), before);
    EXPECT_FALSE(before->isValid());
    EXPECT_DOUBLE_EQ(screen->mainTimer()->timeInterval(), 7);
    EXPECT_EQ(attemptLine(), "尝试第1次连接");

    // The new timer counts from the announcement at 1 second: no new attempt by 7.9, the second by
    // 8.1 and the third by 15.1.
    advance(6.9);
    EXPECT_EQ(attemptLine(), "尝试第1次连接");
    advance(0.2);
    EXPECT_EQ(attemptLine(), "尝试第2次连接");
    advance(7);
    EXPECT_EQ(attemptLine(), "尝试第3次连接");
}

TEST_F(MainScreenTest, IntervalChangeWhileStoppedWaitsForNextAppearance) {
    showMainScreen();
    // While stopped, the announcement is ignored, and interval and timer stay as they were.
    NotificationCenter::defaultCenter().postNotificationName(kTimerIntervalChangedNotification, platform::Value(7));
    EXPECT_EQ(screen->timerInterval(), 3);
    EXPECT_FALSE(screen->mainTimer());

    struct Case {
        platform::Value stored;
        int interval;
    };
    const Case cases[] = {
        {platform::Value(7), 7}, {platform::Value(2), 3}, {platform::Value(), 3}, {platform::Value(10), 10}};
    for (const auto& c : cases) {
        UserDefaults::standard().setObject(c.stored, kTimerDurationKey);
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->timerInterval(), c.interval);
    }
}

TEST_F(MainScreenTest, AnyStoredIntervalProbesBetweenThreeSecondsAndADay) {
    showMainScreen();
    struct Case {
        platform::Value stored;
        int interval;
    };
    // Every stored value, whether integer, float, huge, negative or a digit string, becomes an
    // interval between 3 and 86400 seconds.
    const Case cases[] = {
        {platform::Value(4294967296LL), 86400},  // 2^32: was cut to 0
        {platform::Value(4294967297LL), 86400},  // was cut to 1
        {platform::Value(1e30), 86400},
        {platform::Value(INT64_MAX), 86400},
        {platform::Value("99999999999999999999"), 86400},
        {platform::Value(-4294967293LL), 3},  // was cut to 3 by luck
        {platform::Value(0), 3},
        {platform::Value(11), 11},  // beyond the picker's table, kept
        {platform::Value(86401), 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toJson());
        UserDefaults::standard().setObject(c.stored, kTimerDurationKey);
        screen->viewWillAppear(false);
        ASSERT_EQ(screen->timerInterval(), c.interval);
        // The counter carries over from the previous case, so counts are taken relative to its
        // value before this press.
        const int first = screen->connectCount();
        pressStart();
        EXPECT_EQ(screen->connectCount(), first + 1);
        // The press runs one cycle. The next must come within 0.01 seconds either side of the
        // interval, and the one after that a full interval later.
        advance(c.interval - 0.01);
        EXPECT_EQ(screen->connectCount(), first + 1);
        advance(0.02);
        EXPECT_EQ(screen->connectCount(), first + 2);
        advance(c.interval);
        EXPECT_EQ(screen->connectCount(), first + 3);
        // Stops again so that the next case's appearance starts from a stopped screen.
        pressStart();
    }
}

TEST_F(MainScreenTest, AnnouncedIntervalIsClampedToo) {
    showMainScreen();
    pressStart();
    // Intervals announced while running are clamped the same way, -1 included. Each announcement
    // restarts the timer, so the next cycle comes one interval after it.
    for (auto [announced, interval] :
         {std::pair{platform::Value(0), 3}, std::pair{platform::Value(1e30), 86400}, std::pair{platform::Value(-1), 3},
          std::pair{platform::Value(4294967296LL), 86400}}) {
        NotificationCenter::defaultCenter().postNotificationName(kTimerIntervalChangedNotification, announced);
        EXPECT_EQ(screen->timerInterval(), interval);
        const int count = screen->connectCount();
        advance(interval - 0.01);
        EXPECT_EQ(screen->connectCount(), count);
        advance(0.02);
        EXPECT_EQ(screen->connectCount(), count + 1);
    }
}

// Holds every host-name lookup until released, counting them.
class StuckResolver {
public:
    // Installs a lookup hook that blocks every call until release, then fails each lookup with
    // EAI_AGAIN. It tracks how many calls started, how many are blocked now and the most blocked
    // at once.
    StuckResolver() {
        platform::HostResolver::setLookUpForTesting(
            [state = state_](const std::string&, int, std::vector<platform::HostResolver::Address>&) {
                std::unique_lock lock(state->mutex);
                ++state->started;
                state->mostAtOnce = std::max(state->mostAtOnce, ++state->running);
                state->changed.wait(lock, [&] { return state->released; });
                --state->running;
                // Wakes the destructor, which waits for running to reach zero.
                state->changed.notify_all();
                return EAI_AGAIN;
            });
    }
    ~StuckResolver() {
        // Releases first so blocked calls return, waits until none is running, and only then
        // removes the hook.
        release();
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->running == 0; });
        platform::HostResolver::setLookUpForTesting({});
    }
    StuckResolver(const StuckResolver&) = delete;
    StuckResolver& operator=(const StuckResolver&) = delete;
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }
    int started() const {
        std::lock_guard lock(state_->mutex);
        return state_->started;
    }
    int mostAtOnce() const {
        std::lock_guard lock(state_->mutex);
        return state_->mostAtOnce;
    }
    bool idle() const {
        std::lock_guard lock(state_->mutex);
        return state_->running == 0;
    }

private:
    // released only ever turns true. started counts every call, running counts those blocked now,
    // and mostAtOnce holds the peak of running.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int started = 0;
        int running = 0;
        int mostAtOnce = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST_F(MainScreenTest, NameThatNeverResolvesHoldsOneLookupWhateverTheCycles) {
    StuckResolver resolver;
    // Two servers on one host: one lookup serves both.
    storeServers({makeServer("Mist", "Alpha", 7000, "lookup-never-answers.test"),
                  makeServer("Fog", "Alpha", 7001, "lookup-never-answers.test")});
    // Counts the console lines that report the failed lookup of the shared host.
    auto failedLookups = [] {
        return std::ranges::count_if(platform::DebugConsole::captured(), [](const std::string& line) {
            return line.find("cannot resolve lookup-never-answers.test") != std::string::npos;
        });
    };
    showMainScreen();
    pressStart();
    // Forty cycles at 3 seconds bring the attempt line to 41 while the single lookup stays
    // blocked.
    for (int cycle = 0; cycle < 40; ++cycle) advance(3);
    EXPECT_EQ(attemptLine(), "尝试第41次连接");
    // The lookup runs off the test's thread, so the test waits until it has started.
    ASSERT_TRUE(runUntil([&] { return resolver.started() > 0; }));
    for (const auto& server : screen->currentMonitorServerList()) EXPECT_FALSE(server->isOpen());

    // Once it answers, the last cycle's two probes hear of it. Lookups start in the order they
    // were asked for, so by the time the last asker hears back, every lookup asked for in the
    // forty cycles has started: there was one.
    resolver.release();
    ASSERT_TRUE(runUntil([&] { return failedLookups() == 2 && resolver.idle(); }));
    EXPECT_EQ(resolver.started(), 1);
    EXPECT_EQ(resolver.mostAtOnce(), 1);

    // Then the name may be looked up again. The answer now comes at once, so the cycle's second
    // probe may join the first one's lookup or, when that has already answered, start its own.
    advance(3);
    // One more cycle adds two more failures, with one or two further lookups started and never two
    // at once.
    ASSERT_TRUE(runUntil([&] { return failedLookups() == 4 && resolver.idle(); }));
    EXPECT_GE(resolver.started(), 2);
    EXPECT_LE(resolver.started(), 3);
    EXPECT_EQ(resolver.mostAtOnce(), 1);
}

TEST_F(MainScreenTest, NewSelectionWhileRunningProbesAtOnceWithoutCounting) {
    velmora::test::LocalTcpListener open;
    storeServers({makeServer("Old", "Alpha", 1)});
    showMainScreen();
    pressStart();
    advance(1);
    ASSERT_EQ(attemptLine(), "尝试第1次连接");

    auto fresh = makeServer("Fresh", "Gamma", open.port());
    auto second = makeServer("Second", "Gamma", 1);
    // The selection arrives one second into the run. The tiles change at once, and the open server
    // is probed without the clock moving.
    screen->didAddNewCitys({fresh, second});
    EXPECT_EQ(tileText(0, 0), "Fresh/未开服/Gamma");
    EXPECT_EQ(tileText(0, 1), "Second/未开服/Gamma");
    EXPECT_EQ(tileText(0, 2), "hidden");
    ASSERT_TRUE(waitOpen({fresh}));  // without the clock moving: probed at once
    EXPECT_EQ(attemptLine(), "尝试第1次连接");
    // connectCount was 2 after the press, and the probe of the new selection leaves it there.
    EXPECT_EQ(screen->connectCount(), 2);

    // The timer restarts with the selection at 1 second: no second attempt by 3.9, the second by
    // 4.1. The store then holds only the new names.
    advance(2.9);
    EXPECT_EQ(attemptLine(), "尝试第1次连接");
    advance(0.2);
    EXPECT_EQ(attemptLine(), "尝试第2次连接");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Fresh", "Second"}));
}

TEST_F(MainScreenTest, NewSelectionWhileStoppedIsShownAndStoredOnce) {
    showMainScreen();
    // Two records share the name A. All three are shown, the middle tile being the second A, but
    // the store keeps the name A once.
    screen->didAddNewCitys({makeServer("A", "Alpha", 1), makeServer("A", "Beta", 2), makeServer("B", "Beta", 3)});
    EXPECT_FALSE(screen->mainTimer());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(tileText(0, 1), "A/未开服/Beta");
    // A second record with a stored name is skipped.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "B"}));
}

// sqlite calls this on every row change. The first insert ends the process at once with code 7,
// running no destructors or exit handlers.
void dieOnInsert(void*, int operation, const char*, const char*, sqlite3_int64) {
    if (operation == SQLITE_INSERT) _exit(7);
}

TEST_F(MainScreenTest, ProcessDyingWhileStoringKeepsOldSelection) {
    storeServers({makeServer("Old1", "Alpha", 1), makeServer("Old2", "Alpha", 2)});
    showMainScreen();
    auto replacement =
        std::vector<std::shared_ptr<ServerObject>>{makeServer("New1", "Beta", 3), makeServer("New2", "Beta", 4)};

    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // Only the child installs the hook and stores the replacement, so the parent's screen and
    // connection are untouched.
    if (child == 0) {
        // Dies at its first insert, after the old rows were deleted.
        sqlite3_update_hook(RZDBManager::shareDBManager().db(), dieOnInsert, nullptr);
        screen->didAddNewCitys(replacement);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 7 shows the child died at an insert rather than finishing the selection and
    // reaching the plain exit.
    ASSERT_EQ(WEXITSTATUS(status), 7);

    // The shared manager is reset so the store is opened again and read from the file. The old
    // rows are there, so the deletions the child made before dying did not persist.
    RZDBManager::resetShareDBManagerForTesting();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Old1", "Old2"}));
}

// A store that refuses a new selection: the player is told, and the screen goes on watching and
// showing the old selection, which stays stored.
class RefusedSelectionTest : public MainScreenTest {
protected:
    // Runs the same checks for any way of refusing writes. refuse is applied after monitoring
    // starts and before the new selection arrives, and allow lifts it before the store is read
    // back.
    void expectRefusedAndOldKept(const std::function<void()>& refuse, const std::function<void()>& allow) {
        storeServers({makeServer("Old1", "Alpha", 1), makeServer("Old2", "Alpha", 2)});
        showMainScreen();
        pressStart();
        refuse();
        screen->didAddNewCitys({makeServer("New", "Beta", 3)});

        auto alerts = platform::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "提示");
        EXPECT_EQ(alerts[0]->message(), "服务器保存失败，继续监控原来的服务器");
        ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");

        EXPECT_EQ(tileText(0, 0), "Old1/未开服/Alpha");
        EXPECT_EQ(tileText(0, 1), "Old2/未开服/Alpha");
        ASSERT_EQ(screen->currentMonitorServerList().size(), 2u);
        EXPECT_TRUE(screen->isStarted());
        // Monitoring goes on with the old selection, and the cycle after three seconds is the
        // second attempt.
        advance(3);
        EXPECT_EQ(attemptLine(), "尝试第2次连接");

        allow();
        EXPECT_EQ(storedNames(), (std::vector<std::string>{"Old1", "Old2"}));
    }
};

TEST_F(RefusedSelectionTest, ReadOnlyStore) {
    // query_only makes this connection reject every write while it is on.
    auto queryOnly = [](bool on) {
        sqlite3_exec(RZDBManager::shareDBManager().db(), on ? "pragma query_only = 1" : "pragma query_only = 0",
                     nullptr, nullptr, nullptr);
    };
    expectRefusedAndOldKept([&] { queryOnly(true); }, [&] { queryOnly(false); });
}

TEST_F(RefusedSelectionTest, StoreLockedByAnotherProcess) {
    // A second connection to the same file holds an exclusive transaction, so the screen's
    // connection cannot write. allow rolls it back and closes it.
    sqlite3* other = nullptr;
    expectRefusedAndOldKept(
        [&] {
            ASSERT_EQ(sqlite3_open(platform::FileManager::documentPath("Velmora.sqlite").c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        },
        [&] {
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
}

TEST_F(MainScreenTest, DamagedStoreIsSetAsideAndTheNextSelectionIsStored) {
    const std::string damaged(4096, 'x');
    writeFile(platform::FileManager::documentPath("Velmora.sqlite"), damaged);
    showMainScreen();
    // The damaged file yields an empty selection, and storing the next selection raises no alert.
    EXPECT_TRUE(screen->currentMonitorServerList().empty());
    screen->didAddNewCitys({makeServer("New", "Beta", 3)});
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    EXPECT_EQ(storedNames(), std::vector<std::string>{"New"});
    // The damaged bytes are kept under a name built from localDateNow(), beside the new store.
    const std::string aside =
        platform::FileManager::documentPath("Velmora.damaged-" + velmora::test::localDateNow() + ".sqlite");
    EXPECT_EQ(platform::FileManager::contentsAtPath(aside, 1 << 20), damaged);
}

TEST_F(MainScreenTest, GameButtonPushesOneGameScreenOnlyWithValidIdentity) {
    int made = 0;
    std::shared_ptr<platform::ViewController> game;
    // The factory checks the arguments it receives: dimension 5, win 4096, a white background,
    // score on, buttons off and swipes on.
    ViewController::setGameScreenFactory(
        [&](int dimension, int win, platform::Color background, bool score, bool buttons, bool swipes) {
            EXPECT_EQ(dimension, 5);
            EXPECT_EQ(win, 4096);
            EXPECT_EQ(background, platform::Color::whiteColor());
            EXPECT_TRUE(score);
            EXPECT_FALSE(buttons);
            EXPECT_TRUE(swipes);
            ++made;
            game = std::make_shared<platform::ViewController>();
            return game;
        });
    showMainScreen();

    struct Identity {
        platform::Value server, nick;
    };
    // Each of these counts as no identity: a missing server, an empty nick, the server (null), the
    // nick null, or a nick of control characters.
    const Identity invalid[] = {{platform::Value(), platform::Value("Nia")},
                                {platform::Value("Alpha Amber"), platform::Value("")},
                                {platform::Value("(null)"), platform::Value("Nia")},
                                {platform::Value("Alpha Amber"), platform::Value("null")},
                                // What a typed name keeps of controls only: nothing.
                                {platform::Value("Alpha Amber"), platform::Value("\x01\x1b\x7f\xc2\x85")}};
    for (const auto& id : invalid) {
        UserDefaults::standard().setObject(id.server, kServerKey);
        UserDefaults::standard().setObject(id.nick, kNickKey);
        screen->gameAction();
        advance(0.5);
        // Without a valid identity the section list is pushed instead of the game. It is popped
        // again so each case starts from the main screen.
        EXPECT_EQ(navigation->topViewController()->storyboardIdentifier(), "SectionListViewController");
        navigation->popViewControllerAnimated(false);
    }
    EXPECT_EQ(made, 0);

    UserDefaults::standard().setObject(platform::Value("Alpha Amber"), kServerKey);
    UserDefaults::standard().setObject(platform::Value("Nia"), kNickKey);
    // Two presses with a valid identity push the same game screen, and the factory runs once.
    for (int i = 0; i < 2; ++i) {
        screen->gameAction();
        advance(0.5);
        EXPECT_EQ(navigation->topViewController(), game);
        navigation->popViewControllerAnimated(false);
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(screen->gameCtrl(), game);
}

TEST_F(MainScreenTest, FinishedIdentityOpensGameOnTopOfIdentityScreens) {
    int made = 0;
    ViewController::setGameScreenFactory([&](int, int, platform::Color, bool, bool, bool) {
        ++made;
        return std::make_shared<platform::ViewController>();
    });
    showMainScreen();
    screen->gameAction();  // no identity yet: the region screen
    advance(0.5);
    auto region = navigation->topViewController();

    // Finishing the identity screens pushes the game above the region screen, giving a stack of
    // main, region and game.
    NotificationCenter::defaultCenter().postNotificationName(kDidFinishSetServerNameNotification);
    advance(0.5);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_EQ(navigation->viewControllers()[1], region);
    EXPECT_EQ(navigation->topViewController(), screen->gameCtrl());
    EXPECT_EQ(made, 1);
}

TEST_F(MainScreenTest, EditPresentsSelectionInItsOwnNavigationAndTakesItsChoice) {
    showMainScreen();
    screen->navigationItem()->leftBarButtonItem()->perform();
    advance(0.5);
    // Edit presents a navigation controller whose top is the server list, with this screen as the
    // list's delegate.
    auto presented = std::dynamic_pointer_cast<platform::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    auto list = std::dynamic_pointer_cast<RecordingScreen>(presented->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->storyboardIdentifier(), "ServerListViewController");
    ASSERT_EQ(list->delegate(), std::static_pointer_cast<ServerListViewControllDelegate>(screen));

    // A choice made through the delegate replaces the tiles and the store, and the sheet is
    // dismissed afterwards.
    list->delegate()->didAddNewCitys({makeServer("Chosen", "Delta", 1)});
    presented->dismissViewControllerAnimated(true);
    advance(0.5);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(tileText(0, 0), "Chosen/未开服/Delta");
    EXPECT_EQ(storedNames(), std::vector<std::string>{"Chosen"});
}

TEST_F(MainScreenTest, SettingsArePushed) {
    showMainScreen();
    screen->navigationItem()->rightBarButtonItem()->perform();
    advance(0.5);
    EXPECT_EQ(navigation->topViewController()->storyboardIdentifier(), "SettingViewController");
}

TEST_F(MainScreenTest, BackgroundPicture) {
    // Either picture is prepared at the view's pixels, as the view's content mode places it.
    UserDefaults::standard().setInteger(5, kThemeIndexKey);
    showMainScreen();
    auto view = screen->bgImageView();
    auto themed = view->image();
    ASSERT_TRUE(themed);
    // The prepared picture has twice the view's points in each direction.
    EXPECT_EQ(themed->pixelWidth(), view->bounds().width() * 2);
    EXPECT_EQ(themed->pixelHeight(), view->bounds().height() * 2);
    // The theme picture is filled in and centred: the view's top edge shows the picture a
    // little below its own top.
    auto theme = platform::Image::imageNamed("main_bg_5");
    const platform::Rect content = platform::ImageView::contentRect(theme->size(), view->bounds(), view->contentMode());
    // The content rect places the picture in view coordinates, so a negative minY puts the view's
    // top edge -minY points into it. pixelHeight / height scales that to picture rows: minY -50
    // and height 1000 on a 2000-row picture give row 100.
    const int row = static_cast<int>(-content.minY() * theme->pixelHeight() / content.height());
    auto seen = themed->pixelAt(themed->pixelWidth() / 2, 0), expected = theme->pixelAt(theme->pixelWidth() / 2, row);
    ASSERT_TRUE(seen && expected);
    EXPECT_NEAR(seen->red, expected->red, 0.05);
    EXPECT_NEAR(seen->green, expected->green, 0.05);
    EXPECT_NEAR(seen->blue, expected->blue, 0.05);

    const std::string custom = platform::FileManager::documentPath("bg.png");
    auto picture = platform::Image::filled(8, 8, platform::Color::redColor());
    auto bytes = picture->jpegRepresentation(1.0);
    // A custom bg.png in the documents folder, written here with JPEG bytes, replaces the theme
    // picture on the next appearance. It is scaled to the view's pixels.
    writeFile(custom, std::string(bytes.begin(), bytes.end()));
    screen->viewWillAppear(false);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), view->bounds().width() * 2);
    EXPECT_NEAR(view->image()->pixelAt(10, 10)->red, 1.0, 0.02);

    writeFile(custom, "this is no picture");
    screen->viewWillAppear(false);
    // An unreadable custom file leaves no picture at all rather than the theme picture.
    EXPECT_FALSE(view->image());
}

TEST_F(MainScreenTest, ScreenGoneLeavesNotificationsHarmless) {
    showMainScreen();
    window.reset();
    navigation.reset();
    std::weak_ptr<ViewController> gone = screen;
    screen.reset();
    // The window, the navigation and the local pointer were the only owners; nothing else, the
    // notification center included, keeps the screen alive. The posts that follow must have no
    // effect on it.
    EXPECT_TRUE(gone.expired());
    NotificationCenter::defaultCenter().postNotificationName(kConnectedNotification);
    NotificationCenter::defaultCenter().postNotificationName(kTimerIntervalChangedNotification, platform::Value(5));
}

}  // namespace
