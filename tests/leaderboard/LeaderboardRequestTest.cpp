/*
 * Checks how RegisterApi (uploads) and ListApi (the list) build their arguments and tokens. A
 * token is MD5Hash_16 of request fields followed by the bundle's LeaderboardSalt setting. The
 * fixture requires that setting to be 13 characters and pins TZ to UTC so times set through at()
 * give fixed stamps. Further tests cover a bad salt, list caching keyed by the second, and running
 * without libcrypto.
 */
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "common/NSStringZentri.h"
#include "leaderboard/LeaderboardSalt.h"
#include "leaderboard/ListApi.h"
#include "leaderboard/RegisterApi.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/OptionalLibrary.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpReplyCache.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using platform::Value;
using velmora::test::ResourceOverlay;

namespace {

class LeaderboardRequestTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        salt_ = platform::Bundle::main().infoString("LeaderboardSalt");
        ASSERT_EQ(salt_.size(), 13u);
        // With TZ at UTC the expected stamps, written in UTC, do not depend on the machine's zone;
        // TearDown unsets it again.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // Drops any info.json overlay so a replaced salt cannot leak into the next test.
        ResourceOverlay::clear();
        unsetenv("TZ");
        tzset();
        VelmoraTest::TearDown();
    }

    // Sets the manual clock's wall time to this UTC moment.
    void at(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // timegm reads the fields as UTC, matching the TZ setting above.
        useManualClock()->setWallStart(static_cast<double>(timegm(&tm)));
    }

    std::string salt_;
};

TEST_F(LeaderboardRequestTest, AnUploadSendsMissingScoreAndLevelAsZero) {
    RegisterApi api("东部 晨曦", "玩家", std::nullopt, "");
    EXPECT_EQ(api.score(), "0");
    EXPECT_EQ(api.level(), "0");
    // The token hashes score then level then salt: missing values become "0" and "0", so the input
    // starts "00".
    EXPECT_EQ(api.token(), MD5Hash_16("00" + salt_));
    EXPECT_EQ(api.path(), "user/register.json");
    EXPECT_FALSE(api.cacheLifetime());
    const platform::HttpRequest::Arguments expected{
        {"server", "东部 晨曦"}, {"nick", "玩家"}, {"score", "0"}, {"level", "0"}, {"token", *api.token()}};
    EXPECT_EQ(api.arguments(), expected);

    RegisterApi full("东部 晨曦", "玩家", "1200", "256");
    // "1200" and "256" concatenate to "1200256" before the salt.
    EXPECT_EQ(full.token(), MD5Hash_16("1200256" + salt_));
}

TEST_F(LeaderboardRequestTest, InvalidServerAndNickAreLeftOutAndTheTokenIgnoresThem) {
    // None of these values is sent. The remaining arguments are score, level and token, and the
    // token equals one built with valid names, so it never depends on server or nick.
    const OptionalText invalid[] = {std::nullopt, "", "(null)", "null"};
    for (const auto& text : invalid) {
        RegisterApi api(text, text, "10", "8");
        auto arguments = api.arguments();
        EXPECT_FALSE(arguments.count("server")) << text.value_or("missing");
        EXPECT_FALSE(arguments.count("nick"));
        EXPECT_EQ(arguments.size(), 3u);
        EXPECT_EQ(api.token(), RegisterApi("a", "b", "10", "8").token());
    }
    // Only the exact lower-case texts count as invalid.
    EXPECT_EQ(RegisterApi("NULL", " ", "1", "2").arguments().size(), 5u);
}

TEST_F(LeaderboardRequestTest, AListStampUsesThe12HourClockWithoutAMarker) {
    const struct {
        int hour, minute, second;
        std::string stamp;
    } cases[] = {{13, 5, 9, "20260614010509"},
                 {0, 30, 0, "20260614123000"},
                 {12, 0, 0, "20260614120000"},
                 {23, 59, 59, "20260614115959"}};
    for (const auto& c : cases) {
        at(2026, 6, 14, c.hour, c.minute, c.second);
        ListApi api;
        EXPECT_EQ(api.time(), c.stamp);
        EXPECT_EQ(api.token(), MD5Hash_16(c.stamp + salt_));
        const platform::HttpRequest::Arguments expected{{"token", *api.token()}, {"sec", c.stamp}};
        EXPECT_EQ(api.arguments(), expected);
        EXPECT_EQ(api.path(), "user/list.json");
        // Lists are cached for an hour, while uploads are never cached.
        EXPECT_EQ(api.cacheLifetime(), 3600);
    }
}

TEST_F(LeaderboardRequestTest, AMissingOrMalformedSaltIsReportedAndNeverLogged) {
    EXPECT_TRUE(LeaderboardSalt::verify());
    // Each value is missing, not text, or not 13 lower-case letters; every one must fail
    // verification and leave both requests without a token.
    for (const Value& salt : {Value(), Value("short"), Value("qmvrtkolsahnE"), Value("qmvrtkolsahne1"), Value(42)}) {
        platform::ValueMap info{{"LeaderboardSalt", salt}};
        ResourceOverlay::setInfo(home() + "/info.json", Value(info));
        platform::DebugConsole::startCapture();
        EXPECT_FALSE(LeaderboardSalt::verify());
        EXPECT_TRUE(logged("LeaderboardSalt setting is missing or not 13 lower-case letters"));
        RegisterApi api("s", "n", "1", "2");
        EXPECT_FALSE(api.token());
        EXPECT_FALSE(api.arguments().count("token"));
        EXPECT_FALSE(ListApi().arguments().count("token"));
    }
    // No captured log line may contain the real salt.
    for (const auto& line : platform::DebugConsole::captured()) EXPECT_EQ(line.find(salt_), std::string::npos);
}

TEST_F(LeaderboardRequestTest, AListIsFoundInTheCacheOnlyWithinTheSameSecond) {
    velmora::test::LocalHttpServer server;
    int transfers = 0;
    server.post("/korvethboard/user/list.json", [&](const httplib::Request&, httplib::Response& r) {
        ++transfers;
        r.set_content(R"({"list":[{"nick":"甲","level":8}]})", "application/json");
    });
    platform::HttpClient::shared().setBaseUrl(server.url("/korvethboard/"));
    at(2026, 6, 14, 13, 5, 9);
    auto load = [&] {
        bool done = false;
        std::make_shared<ListApi>()->start([&](const auto&) { done = true; }, [&](const auto&) { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }));
    };
    load();
    EXPECT_EQ(transfers, 1);
    // Still 13:05:09, so the stamp, token and cache key are unchanged and no second transfer
    // happens.
    clock_->setNow(0.9);  // the same second
    EXPECT_TRUE(ListApi().storedJson()["list"].isArray());
    load();
    EXPECT_EQ(transfers, 1);
    // Now 13:05:10; the new stamp changes "sec" and the token.
    clock_->setNow(1.0);  // the next second: new "sec" and token
    // The stored list is still handed out (the slot leaves the stamp out), but a started
    // request is not answered with it.
    EXPECT_TRUE(ListApi().storedJson()["list"].isArray());
    load();
    EXPECT_EQ(transfers, 2);
    platform::HttpReplyCache::waitUntilWritten();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::HttpReplyCache::directory())) {
        (void)entry;
        ++files;
    }
    // The reply cache keeps one file for the list, overwritten by the newest reply.
    EXPECT_EQ(files, 1u) << "one slot for the list, the newest reply in it";
}

TEST_F(LeaderboardRequestTest, WithoutLibcryptoNoTokenIsMade) {
    // The body runs only when rerunInFreshProcess returns false, so the libcrypto redirect below
    // stays out of every other test's process.
    if (velmora::test::rerunInFreshProcess()) return;
    // libcrypto is pointed at a file name that cannot be opened, so hashing is unavailable.
    ASSERT_TRUE(platform::openLibraryFromForTesting("libcrypto", "libcrypto-velmora-absent.so.3"));

    RegisterApi upload("东部 晨曦", "玩家", "1200", "256");
    EXPECT_EQ(upload.token(), std::nullopt);
    const platform::HttpRequest::Arguments uploaded{
        {"server", "东部 晨曦"}, {"nick", "玩家"}, {"score", "1200"}, {"level", "256"}};
    // Without a token the upload still carries its other four fields.
    EXPECT_EQ(upload.arguments(), uploaded);

    at(2026, 6, 14, 13, 5, 9);
    ListApi list;
    EXPECT_EQ(list.token(), std::nullopt);
    const platform::HttpRequest::Arguments listed{{"sec", "20260614010509"}};
    EXPECT_EQ(list.arguments(), listed);
    EXPECT_TRUE(logged("libcrypto (libcrypto-velmora-absent.so.3) is not available"));
}

}  // namespace
