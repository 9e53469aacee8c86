/*
 * Runs a local LeaderboardService for each test and drives the client's RegisterApi and ListApi
 * requests against it end to end. SetUp switches to a manual clock, starts the service under the
 * test's home directory and points the shared HttpClient at it. TearDown destroys the service
 * before it clears the resource overlays. finish starts a request and spins the run loop until one
 * of its two callbacks has fired. upload and board build on finish and parse the reply text into a
 * CommonSuccessResult or a ListResut.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/NSStringZentri.h"
#include "leaderboard/CommonSuccessResult.h"
#include "leaderboard/ListApi.h"
#include "leaderboard/ListResut.h"
#include "leaderboard/RegisterApi.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using platform::HttpRequest;
using platform::JsonModel;
using velmora::test::LeaderboardService;

namespace {

// Counts the entries under /proc/self/fd, which are the process's open descriptors on Linux. The
// iterator's own open directory may be among them, but it is counted the same way on every call,
// so only comparisons between calls carry meaning.
int openDescriptors() {
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

class LeaderboardServiceTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();  // list stamps move only when a test says so
        service_ = std::make_unique<LeaderboardService>(LeaderboardService::testOptions(home()));
        platform::HttpClient::shared().setBaseUrl(service_->baseUrl());
    }
    void TearDown() override {
        // The service goes first, which also ends any replies it still holds. The overlay is
        // cleared afterwards so that a test's info.json overrides cannot reach the next test.
        service_.reset();
        velmora::test::ResourceOverlay::clear();
        VelmoraTest::TearDown();
    }

    struct Finished {
        bool succeeded = false;
        std::shared_ptr<HttpRequest> request;
    };

    Finished finish(const std::shared_ptr<HttpRequest>& request) {
        // The outcome lives in a shared optional that both callbacks capture, so a callback
        // arriving after the wait has given up still writes into live memory.
        auto done = std::make_shared<std::optional<Finished>>();
        request->start(
            [done](const auto& r) {
                *done = Finished{true, r};
            },
            [done](const auto& r) {
                *done = Finished{false, r};
            });
        EXPECT_TRUE(runUntil([&] { return done->has_value(); }, 10.0));
        return done->value_or(Finished{});
    }

    bool upload(const std::string& server, const std::string& nick, const std::string& score,
                const std::string& level) {
        // Counts as accepted only if the success callback fired, the body parsed into an object
        // and its result is ok. A 500 reply whose body says ok is therefore still refused.
        auto reply = finish(std::make_shared<RegisterApi>(server, nick, score, level));
        auto record = JsonModel::modelFromValue<CommonSuccessResult>(JsonValue(reply.request->responseText()));
        return reply.succeeded && record && record->isSuccess();
    }

    std::vector<BoardItem> board() {
        clock_->setNow(clock_->now() + 1);  // a new second, so no cached list
        auto reply = finish(std::make_shared<ListApi>());
        auto record = JsonModel::modelFromValue<ListResut>(JsonValue(reply.request->responseText()));
        // A reply that does not parse, or that has no list, reads as an empty board. This is how
        // the refusal test sees that nothing was stored.
        return record && record->list() ? *record->list() : std::vector<BoardItem>{};
    }

    std::unique_ptr<LeaderboardService> service_;
};

TEST_F(LeaderboardServiceTest, KeepsTheBestScorePerServerAndNickAndListsInScoreOrder) {
    EXPECT_TRUE(upload("东部 晨曦", "甲", "300", "64"));
    EXPECT_TRUE(upload("东部 晨曦", "乙", "900", "256"));
    EXPECT_TRUE(upload("西部 暮雪", "甲", "500", "128"));
    EXPECT_TRUE(upload("东部 晨曦", "甲", "200", "32"));    // worse: the 300 stays
    EXPECT_TRUE(upload("东部 晨曦", "乙", "1200", "512"));  // better: replaces 900

    auto items = board();
    // Expected board, highest score first: 乙 with 1200 and level 512, then 甲 on 西部 暮雪 with 500,
    // then 甲 on 东部 晨曦 with 300 and level 64. The 900 and 200 uploads leave no row.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].nick(), "乙");
    EXPECT_EQ(items[0].score(), "1200");
    EXPECT_EQ(items[0].level(), 512);
    EXPECT_EQ(items[1].server(), "西部 暮雪");
    EXPECT_EQ(items[2].score(), "300");
    EXPECT_EQ(items[2].level(), 64);
    EXPECT_EQ(minuteString(items[2].createtime())->size(), 16u);
}

TEST_F(LeaderboardServiceTest, AWrongTokenOrAMissingNameIsRefusedAndNothingStored) {
    // A client with another salt.
    velmora::test::ResourceOverlay::setInfo(home() + "/info.json",
                                            platform::Value(platform::ValueMap{{"LeaderboardSalt", "zzzzzzzzzzzzz"}}));
    EXPECT_FALSE(upload("东部 晨曦", "甲", "300", "64"));
    auto list = finish(std::make_shared<ListApi>());
    EXPECT_EQ(JsonValue(list.request->responseText())["result"], platform::Value("fail"));
    velmora::test::ResourceOverlay::clear();

    // With the real salt back, an empty server and the nick null are refused too. The empty board
    // afterwards shows that none of the three refused uploads was stored.
    EXPECT_FALSE(upload("", "甲", "300", "64"));
    EXPECT_FALSE(upload("东部 晨曦", "null", "300", "64"));
    EXPECT_TRUE(board().empty());
}

// Each case sets one reply switch and checks two things: whether the success callback fires, and
// whether the body reads as an accepted record. A wrong content type or a GBK charset still
// succeed. An unreadable body or failCalls let the transport succeed, but the record is refused.
TEST_F(LeaderboardServiceTest, SwitchesShapeEveryReply) {
    const struct {
        const char* what;
        LeaderboardService::Switches switches;
        bool succeeds;
        bool accepted;
    } cases[] = {
        {"status 500", {.status = 500}, false, true},  // the body still says ok; the status alone fails it
        {"text/html", {.contentType = "text/html"}, true, true},
        {"GBK", {.charset = "GBK", .body = R"({"result":"ok","txt_msg":"已记录"})"}, true, true},
        {"bad body", {.body = "<html>oops"}, true, false},
        {"errors", {.failCalls = true}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_->setSwitches(c.switches);
        auto reply = finish(std::make_shared<RegisterApi>("东部 晨曦", "甲", "10", "2"));
        EXPECT_EQ(reply.succeeded, c.succeeds);
        auto record = JsonModel::modelFromValue<CommonSuccessResult>(JsonValue(reply.request->responseText()));
        EXPECT_EQ(record && record->isSuccess(), c.accepted);
    }
    service_->setSwitches({.charset = "GBK", .body = R"({"result":"ok","txt_msg":"已记录"})"});
    auto reply = finish(std::make_shared<RegisterApi>("东部 晨曦", "甲", "10", "2"));
    EXPECT_EQ(JsonValue(reply.request->responseText())["txt_msg"], platform::Value("已记录"));
}

TEST_F(LeaderboardServiceTest, ASlowReplyTimesOutThroughTheTestSetting) {
    velmora::test::ResourceOverlay::setInfo(home() + "/info.json",
                                            platform::Value(platform::ValueMap{{"HTTPRequestTimeout", 0.5}}));
    // The reply is held for five seconds, ten times the half-second timeout set through info.json.
    service_->setSwitches({.delaySeconds = 5});
    auto reply = finish(std::make_shared<RegisterApi>("东部 晨曦", "甲", "10", "2"));
    EXPECT_FALSE(reply.succeeded);
    EXPECT_TRUE(logged("失败: RegisterApi code:0  地址:user/register.json  结果:(null)"));
}

TEST_F(LeaderboardServiceTest, UploadsAndPullsAfterTheServiceIsBackAreNotHeldBehindHungOnes) {
    // The service takes six uploads and answers none of them within the minute.
    service_->setSwitches({.delaySeconds = 120});
    auto hungDone = std::make_shared<int>(0);
    for (int i = 0; i < platform::HttpClient::kConnectionsPerHost; ++i)
        std::make_shared<RegisterApi>("东部 晨曦", "挂起" + std::to_string(i), "5", "2")
            ->start([hungDone](const auto&) { ++*hungDone; }, [hungDone](const auto&) { ++*hungDone; });
    // All of them must reach the service before the switches are cleared. A request still in
    // flight afterwards would get a normal answer.
    ASSERT_TRUE(
        runUntil([&] { return service_->repliesDelayed() == platform::HttpClient::kConnectionsPerHost; }, 10.0));

    // It is back: once the hung ones are two seconds old, an upload and a pull are answered, not
    // after the hung ones' minute (the clock moves no further).
    service_->setSwitches({});
    advance(platform::HttpClient::kStalledAfter);
    EXPECT_TRUE(upload("东部 晨曦", "甲", "300", "64"));
    EXPECT_FALSE(board().empty());
    EXPECT_EQ(*hungDone, 0) << "the six still hang";

    service_.reset();  // ends the hung replies
    EXPECT_TRUE(runUntil([&] { return *hungDone == platform::HttpClient::kConnectionsPerHost; }, 10.0));
}

TEST_F(LeaderboardServiceTest, TwoHundredConcurrentRequestsEachCallBackOnceOnTheMainThread) {
    ASSERT_TRUE(upload("东部 晨曦", "warm-up", "1", "2"));  // the layer's worker exists from here on
    runUntil([] { return false; }, 0.2);
    const int before = openDescriptors();

    constexpr int kRequests = 200;
    int successes = 0, failures = 0, offMain = 0;
    for (int i = 0; i < kRequests; ++i) {
        auto api =
            std::make_shared<RegisterApi>("东部 晨曦", "玩家" + std::to_string(i), std::to_string(1000 + i), "8");
        api->start(
            [&](const auto&) {
                ++successes;
                offMain += platform::RunLoop::isMainThread() ? 0 : 1;
            },
            [&](const auto&) { ++failures; });
    }
    // The wait ends at 200 callbacks or more. The extra 0.1 seconds after it gives any second
    // callback for a request time to arrive, so the exact counts below catch duplicates.
    ASSERT_TRUE(runUntil([&] { return successes + failures >= kRequests; }, 60.0));
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(successes, kRequests);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(offMain, 0);
    EXPECT_TRUE(runUntil([&] { return openDescriptors() <= before; }, 5.0))
        << openDescriptors() << " descriptors open, " << before << " before";

    auto items = board();
    // 201 entries are stored, the 200 players plus the warm-up, and the list returns 100 of them,
    // led by 1000 + 199 = 1199.
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items[0].score(), "1199");
}

}  // namespace
