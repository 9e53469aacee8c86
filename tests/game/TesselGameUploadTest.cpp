/*
 * Tests the end-of-game upload of the game screen against a local HTTP service whose handler
 * records each posted form under a mutex and answers with whatever status and body the test last
 * set through answer(). Tests drive the screen with openGame, setBoard and swipe. A finished
 * transfer is recognised by a console line containing ": RegisterApi", and the tests then check
 * the recorded forms and the score and level cached in user defaults. A failed upload leaves a
 * cached best, each appearance of the screen resends it, and only an accepted reply empties it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/GameNames.h"
#include "monitor/MonitorNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"
#include "tests/game/TesselGameScreenTestSupport.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/LocalHttpServer.h"

namespace velmora::test {
namespace {

using Form = std::map<std::string, std::string>;

// The game screen against a leaderboard service on 127.0.0.1 that records every upload and
// answers as told.
class GameUploadTest : public GameScreenTest {
protected:
    // The base SetUp runs first so the manual clock and the application reset are in place before
    // the defaults are written and the client is pointed at the service.
    void SetUp() override {
        GameScreenTest::SetUp();
        auto& defaults = platform::UserDefaults::standard();
        defaults.setObject(platform::Value("一区 青云"), kServerKey);
        defaults.setObject(platform::Value("阿木"), kNickKey);
        // The handler runs on the server's thread, so uploads, status and reply are shared with
        // the test thread and are touched only under the mutex; the params are copied into a Form
        // before the lock is taken.
        service.post("/korvethboard/user/register.json",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         Form form;
                         for (const auto& [key, value] : request.params) form[key] = value;
                         std::lock_guard lock(mutex);
                         uploads.push_back(form);
                         response.status = status;
                         response.set_content(reply, "application/json");
                     });
        platform::HttpClient::shared().setBaseUrl(service.url("/korvethboard/"));
    }

    // The pair applies to every later request until changed; taking the lock keeps a request in
    // flight from reading a new status with an old body.
    void answer(int code, const std::string& body) {
        std::lock_guard lock(mutex);
        status = code;
        reply = body;
    }

    // Returns a copy so the test can index it while the server thread may still append.
    std::vector<Form> received() {
        std::lock_guard lock(mutex);
        return uploads;
    }

    // Waits until `count` transfers of the upload request have finished, callbacks included.
    void waitForTransfers(size_t count) {
        // The count covers the whole captured console, so callers pass the running total of
        // transfers so far, not the number expected from one step.
        auto finished = [count] {
            const auto lines = platform::DebugConsole::captured();
            return size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                       return line.find(": RegisterApi") != std::string::npos;
                   })) >= count;
        };
        // A fatal failure here only leaves this helper; the calling test goes on and reads
        // whatever forms have arrived.
        ASSERT_TRUE(runUntil(finished, 30.0)) << "no reply for upload " << count;
    }

    // "(none)" marks a missing key, kept apart from a stored empty text, which tests compare as
    // "".
    static std::string cached(const std::string& key) {
        return platform::UserDefaults::standard().stringForKey(key).value_or("(none)");
    }

    // A loss whose last move merges 2 and 2: score `scoreBefore` + 4, level 64.
    void loseWithScore(long scoreBefore) {
        // Rows 1 to 4 have no free cell or equal neighbours, so the 2 and 2 in row 0 give the only
        // merge; the assertion checks the board ends lost, with 64 the highest tile.
        setBoard(boardWithTopRow({32, 64, 2, 2, 32}));
        screen->model()->setScore(scoreBefore);
        swipe(platform::SwipeDirectionLeft);
        ASSERT_TRUE(screen->model()->userHasLost());
    }

    LocalHttpServer service;
    std::mutex mutex;
    std::vector<Form> uploads;
    int status = 200;
    std::string reply = R"({"result":"ok","txt_msg":""})";
};

// 2048 and 2048 merge into 4096, the threshold makeScreen passes, so this one move wins and scores
// 4096 on a fresh board.
TEST_F(GameUploadTest, TheWinUploadsTheWinningTileNotTheValuesTheTilesStillShow) {
    openGame();
    setBoard({{2048, 2048, 0, 0, 0}, {2, 0, 0, 0, 0}});
    swipe(platform::SwipeDirectionLeft);
    // The merged tile still shows 2048 while it slides; the engine holds 4096.
    EXPECT_EQ(screen->gameboard()->boardTiles().at(cell(0, 0))->tileValue(), 2048);
    waitForTransfers(1);
    auto forms = received();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["level"], "4096");
    EXPECT_EQ(forms[0]["score"], "4096");
    EXPECT_EQ(forms[0]["server"], "一区 青云");
    EXPECT_EQ(forms[0]["nick"], "阿木");
    // The token is only checked as present; its content is the screen's own.
    EXPECT_FALSE(forms[0]["token"].empty());
    // Dismisses the win alert so play can go on.
    frontAlert()->clickButtonAtIndex(0);

    // Play after the win uploads again.
    advance(1.0);
    swipe(platform::SwipeDirectionDown);
    // Two, because the console count includes the first transfer.
    waitForTransfers(2);
    EXPECT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[1]["level"], "4096");
}

// 1024 and 1024 merge into 2048, giving score 2048 and making 2048 the highest tile after the
// move; the alert check comes before the wait.
TEST_F(GameUploadTest, TheLossUploadsTheHighestTileOnTheBoardAfterTheMove) {
    openGame();
    setBoard(boardWithTopRow({128, 256, 1024, 1024, 512}));
    swipe(platform::SwipeDirectionLeft);
    ASSERT_TRUE(frontAlert());
    waitForTransfers(1);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0]["level"], "2048");
    EXPECT_EQ(received()[0]["score"], "2048");
    // Accepted: nothing is cached.
    EXPECT_EQ(cached(kCacheScoreKey), "(none)");
}

// The first swipe merges 2 and 2 into 4 without ending the game; the second moves nothing.
TEST_F(GameUploadTest, NoUploadWithoutAnEndOfGame) {
    openGame();
    setBoard({{2, 2, 0, 0, 0}});
    swipe(platform::SwipeDirectionLeft);
    advance(1.0);
    swipe(platform::SwipeDirectionLeft);  // changes nothing
    // A never-true condition simply lets 0.3 pass, time for any stray upload to arrive.
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(received().empty());
}

// What a failed upload leaves in the cache, by what was cached before.
struct CacheCase {
    const char* name;
    std::optional<std::string> scoreBefore, levelBefore;
    std::string scoreAfter, levelAfter;
};

// Each case finishes with 196 + 4 = 200 and level 64. Score and level are kept separately: cached
// 100 and 512 become 200 and 512. Empty texts or non-numbers such as "abc" and "null" count as
// nothing cached, and an equal pair stays as it is.
TEST_F(GameUploadTest, AFailedUploadKeepsTheBetterOfTheCachedAndTheFinishedResult) {
    // The finished game: score 200, level 64.
    const std::vector<CacheCase> cases = {
        {"nothing cached", std::nullopt, std::nullopt, "200", "64"}, {"empty texts", "", "", "200", "64"},
        {"a better score", "300", std::nullopt, "300", "64"},        {"an equal score", "200", "64", "200", "64"},
        {"a better level only", "100", "512", "200", "512"},         {"no number", "abc", "null", "200", "64"},
    };
    // Status 500 makes every upload in the loop fail.
    answer(500, R"({"result":"error"})");
    openGame();
    size_t transfers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        // An absent before-value is stored as an empty platform::Value.
        defaults.setObject(c.scoreBefore ? platform::Value(*c.scoreBefore) : platform::Value(), kCacheScoreKey);
        defaults.setObject(c.levelBefore ? platform::Value(*c.levelBefore) : platform::Value(), kCacheLevelKey);
        loseWithScore(196);
        // Pre-incremented, because the console count accumulates over the cases.
        waitForTransfers(++transfers);
        EXPECT_EQ(cached(kCacheScoreKey), c.scoreAfter);
        EXPECT_EQ(cached(kCacheLevelKey), c.levelAfter);
        // Dismisses the loss alert before the next case sets its board.
        frontAlert()->clickButtonAtIndex(0);
    }
    // Stored at once: the file on disk has them.
    auto file =
        platform::FileManager::contentsAtPath(home() + "/Preferences.json", platform::UserDefaults::kMaxFileBytes);
    ASSERT_TRUE(file);
    EXPECT_NE(file->find(kCacheLevelKey), std::string::npos);
}

// The reset comes after the loss but before the reply; the cache still gets the finished 1000 and
// 64 while the model already shows 0.
TEST_F(GameUploadTest, AFailureAfterAResetStillCachesTheFinishedGame) {
    answer(500, "{}");
    openGame();
    loseWithScore(996);           // 1000
    screen->resetButtonTapped();  // before the reply comes
    waitForTransfers(1);
    EXPECT_EQ(screen->model()->score(), 0);
    EXPECT_EQ(cached(kCacheScoreKey), "1000");
    EXPECT_EQ(cached(kCacheLevelKey), "64");
}

// A cached score of 200 with an empty level is sent with level "0"; a result of "OK" is not
// accepted, so the cache stays.
TEST_F(GameUploadTest, EachAppearanceResendsTheCachedBestAndAnAcceptedOneEmptiesIt) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(platform::Value("200"), kCacheScoreKey);
    defaults.setObject(platform::Value(""), kCacheLevelKey);
    answer(200, R"({"result":"OK"})");  // not accepted
    openGame();
    waitForTransfers(1);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0]["score"], "200");
    EXPECT_EQ(received()[0]["level"], "0");
    EXPECT_EQ(cached(kCacheScoreKey), "200");

    // Back on screen after the leaderboard, say: sent again, and the service takes it.
    answer(200, R"({"result":"ok","txt_msg":"收到"})");
    // Pushing another controller and popping it makes the game screen appear again, which triggers
    // the resend.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    navigation->popViewControllerAnimated(false);
    waitForTransfers(2);
    EXPECT_EQ(received().size(), 2u);
    // Acceptance stores empty texts rather than removing the keys, which is why cached returns ""
    // and not "(none)", and the file on disk holds "" too.
    EXPECT_EQ(cached(kCacheScoreKey), "");
    EXPECT_EQ(cached(kCacheLevelKey), "");
    auto file =
        platform::FileManager::contentsAtPath(home() + "/Preferences.json", platform::UserDefaults::kMaxFileBytes);
    ASSERT_TRUE(file);
    const auto stored = platform::Value::fromJson(*file);
    ASSERT_TRUE(stored[kCacheScoreKey].text());
    EXPECT_EQ(*stored[kCacheScoreKey].text(), "");

    // With nothing cached, an appearance sends nothing.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    navigation->popViewControllerAnimated(false);
    // Lets 0.3 pass so a resend, if any, would be recorded.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(received().size(), 2u);
}

// Four replies that don't count as accepted: status 500 even with result ok, a body that is not
// JSON, a JSON array, and "ok" with a leading space.
TEST_F(GameUploadTest, ARefusedOrBrokenResendKeepsTheCachedPair) {
    for (const auto& [code, body] : std::vector<std::pair<int, std::string>>{
             {500, R"({"result":"ok"})"}, {200, "not json"}, {200, "[]"}, {200, R"({"result":" ok"})"}}) {
        SCOPED_TRACE(body);
        auto& defaults = platform::UserDefaults::standard();
        defaults.setObject(platform::Value("300"), kCacheScoreKey);
        defaults.setObject(platform::Value("128"), kCacheLevelKey);
        answer(code, body);
        const size_t before = received().size();
        auto lines = platform::DebugConsole::captured();
        // Counting console lines before the push lets the wait ask for exactly one more transfer,
        // whatever earlier cases logged.
        const size_t logged = size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(": RegisterApi") != std::string::npos;
        }));
        // A fresh screen each case; its appearance on push sends the cached pair, and the pop
        // restores the plain root for the next case.
        auto other = makeScreen();
        platform::OverlayPanel::removeAllPanelsForTesting();
        navigation->pushViewController(other, false);
        waitForTransfers(logged + 1);
        EXPECT_EQ(received().size(), before + 1);
        EXPECT_EQ(cached(kCacheScoreKey), "300");
        EXPECT_EQ(cached(kCacheLevelKey), "128");
        navigation->popViewControllerAnimated(false);
    }
}

// A name left in the settings by an older version may hold what the name field never lets
// through. Sent as it is, the service refuses every resend of the cached best, at every
// appearance; sent as a typed name would be, it is taken and the cache empties.
TEST_F(GameUploadTest, AStoredNameWithControlsIsSentAsTheFieldWouldHoldIt) {
    // A real leaderboard service replaces the recording handler, so acceptance depends on what it
    // does with the sent name.
    LeaderboardService local(LeaderboardService::testOptions(home()));
    platform::HttpClient::shared().setBaseUrl(local.baseUrl());
    const struct {
        const char* what;
        std::string stored;
        std::string sent;
    } cases[] = {
        {"C0 control", "阿\x01木", "阿木"},
        {"ESC sequence", "\x1b[31m青龙", "[31m青龙"},
        {"NUL, DEL and C1", std::string("白\0虎\x7f\xc2\x85", sizeof("白\0虎\x7f\xc2\x85") - 1), "白虎"},
        {"not UTF-8", "朱\xff雀\xe9", "朱雀"},
    };
    size_t transfers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& defaults = platform::UserDefaults::standard();
        defaults.setObject(platform::Value(c.stored), kNickKey);
        defaults.setObject(platform::Value("300"), kCacheScoreKey);
        defaults.setObject(platform::Value("128"), kCacheLevelKey);
        auto other = makeScreen();
        platform::OverlayPanel::removeAllPanelsForTesting();
        navigation->pushViewController(other, false);
        // One more transfer per case, counted across cases.
        waitForTransfers(++transfers);
        EXPECT_EQ(cached(kCacheScoreKey), "") << "the service took the resend";
        EXPECT_EQ(cached(kCacheLevelKey), "");
        navigation->popViewControllerAnimated(false);
    }
    std::set<std::string> names;
    // Reads the service's stored board from its database path with the bundle's LeaderboardSalt;
    // the nicknames there must be exactly the texts each case expects to be sent.
    LeaderboardBoard board(LeaderboardService::testOptions(home()).databasePath,
                           platform::Bundle::main().infoString("LeaderboardSalt"));
    for (const auto& entry : board.top()) names.insert(entry.nick);
    EXPECT_EQ(names, (std::set<std::string>{"阿木", "[31m青龙", "白虎", "朱雀"}));
}

}  // namespace
}  // namespace velmora::test
