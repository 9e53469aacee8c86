#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/VelmoraTest.h"

using platform::CurlTransfer;
using platform::HttpClient;
using platform::HttpReply;
using velmora::test::LocalHttpServer;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The replies of posts, filled on the main thread; shared with callbacks that may outlive a test.
struct Replies {
    std::vector<std::optional<HttpReply>> replies;
    bool allOnMainThread = true;
    int count() const {
        return static_cast<int>(
            std::count_if(replies.begin(), replies.end(), [](const auto& r) { return r.has_value(); }));
    }
};

class HttpClientTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }

    // Posts to `path` on the server; the reply lands in replies_->replies[index].
    std::size_t post(const std::string& path) {
        const std::size_t index = replies_->replies.size();
        replies_->replies.emplace_back();
        HttpClient::shared().post(server_.url(path), "a=1", [replies = replies_, index](HttpReply reply) {
            replies->allOnMainThread = replies->allOnMainThread && platform::RunLoop::isMainThread();
            replies->replies[index] = std::move(reply);
        });
        return index;
    }
    const std::optional<HttpReply>& reply(std::size_t index) const { return replies_->replies[index]; }

    // Answers the first `count` requests to `path` only once released (or after 60 s), the
    // rest at once.
    void hangFirst(const std::string& path, int count) {
        server_.post(path, [this, count, released = released_](const httplib::Request&, httplib::Response& r) {
            if (arrived_++ < count && released.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return;
            r.set_content(R"({"result":"ok"})", "application/json");
        });
    }
    void release() {
        if (!isReleased_) release_.set_value();
        isReleased_ = true;
    }

    void TearDown() override {
        CurlTransfer::refuseOptionForTesting(std::nullopt);
        release();
        // Transfers that hung end now; their callbacks run before the next test.
        runUntil([&] { return replies_->count() == static_cast<int>(replies_->replies.size()); }, 10.0);
        VelmoraTest::TearDown();
    }

    std::shared_ptr<Replies> replies_ = std::make_shared<Replies>();
    std::atomic<int> arrived_{0};
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool isReleased_ = false;
    // Stops first, while what its handlers use is still there.
    LocalHttpServer server_;
};

TEST_F(HttpClientTest, SixHungRequestsHoldALaterOneBackForTwoSecondsAtMost) {
    hangFirst("/board/user/register.json", HttpClient::kConnectionsPerHost);
    for (int i = 0; i < HttpClient::kConnectionsPerHost; ++i) post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return arrived_ == HttpClient::kConnectionsPerHost; }, 10.0))
        << arrived_ << " of the hanging requests arrived";

    // The service answers again: the seventh gets through while the six still hang.
    auto sent = Clock::now();
    std::size_t seventh = post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return reply(seventh).has_value(); }, 20.0));
    EXPECT_LT(secondsSince(sent), HttpClient::kStalledAfter + 1.5);
    EXPECT_TRUE(reply(seventh)->complete) << reply(seventh)->error;
    EXPECT_EQ(reply(seventh)->statusCode, 200);
    EXPECT_EQ(replies_->count(), 1) << "the six still hang";

    // The six are older than two seconds now: the next one is not held back at all.
    server_.post("/board/user/list.json", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"list":[]})", "application/json");
    });
    sent = Clock::now();
    std::size_t eighth = post("/board/user/list.json");
    ASSERT_TRUE(runUntil([&] { return reply(eighth).has_value(); }, 20.0));
    EXPECT_LT(secondsSince(sent), 1.5);
    EXPECT_EQ(reply(eighth)->statusCode, 200);

    release();
    ASSERT_TRUE(runUntil([&] { return replies_->count() == 8; }, 10.0));
    for (const auto& r : replies_->replies) EXPECT_TRUE(r->complete && r->statusCode == 200) << r->error;
    EXPECT_TRUE(replies_->allOnMainThread);
}

TEST_F(HttpClientTest, AHostThatHangsGetsSixMoreRequestsEveryTwoSecondsNotAFlood) {
    hangFirst("/board/user/register.json", 1000);  // every request hangs
    const int posted = 3 * HttpClient::kConnectionsPerHost;
    for (int i = 0; i < posted; ++i) post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return arrived_ == HttpClient::kConnectionsPerHost; }, 10.0));
    auto firstSix = Clock::now();
    runUntil([] { return false; }, HttpClient::kStalledAfter / 2);
    EXPECT_EQ(arrived_, HttpClient::kConnectionsPerHost) << "the first six are not stalled yet";
    // Once they are, six more go out, and only six until those stall in turn.
    ASSERT_TRUE(runUntil([&] { return arrived_ == 2 * HttpClient::kConnectionsPerHost; }, 10.0));
    EXPECT_GT(secondsSince(firstSix), HttpClient::kStalledAfter * 0.75);
    runUntil([] { return false; }, HttpClient::kStalledAfter / 2);
    EXPECT_EQ(arrived_, 2 * HttpClient::kConnectionsPerHost);
    EXPECT_EQ(replies_->count(), 0);
}

TEST_F(HttpClientTest, ABurstReachesAHostSixAtATime) {
    std::atomic<int> inside{0}, most{0};
    server_.post("/board/user/register.json", [&](const httplib::Request&, httplib::Response& r) {
        int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --inside;
        r.set_content("{}", "application/json");
    });
    const int posted = 40;
    for (int i = 0; i < posted; ++i) post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return replies_->count() == posted; }, 30.0));
    for (const auto& r : replies_->replies) EXPECT_EQ(r->statusCode, 200) << r->error;
    EXPECT_LE(most, HttpClient::kConnectionsPerHost);
    EXPECT_GE(most, 2) << "requests do run side by side";
}

TEST_F(HttpClientTest, ARedirectIsAFailedReplyAndIsNotFollowed) {
    std::atomic<int> targetRequests{0};
    server_.post("/board/moved.json", [&](const httplib::Request&, httplib::Response& r) {
        r.set_redirect(server_.url("/board/new.json"));
    });
    server_.post("/board/new.json", [&](const httplib::Request&, httplib::Response& r) {
        ++targetRequests;
        r.set_content("{}", "application/json");
    });
    server_.get("/board/new.json", [&](const httplib::Request&, httplib::Response& r) {
        ++targetRequests;
        r.set_content("{}", "application/json");
    });
    std::size_t moved = post("/board/moved.json");
    ASSERT_TRUE(runUntil([&] { return reply(moved).has_value(); }, 10.0));
    EXPECT_TRUE(reply(moved)->complete);
    EXPECT_EQ(reply(moved)->statusCode, 302);
    EXPECT_EQ(targetRequests, 0);
}

TEST_F(HttpClientTest, ABodyBeyondTheCapFailsTheReply) {
    server_.post("/board/huge.json", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(HttpClient::kMaximumBodySize + 1, ' '), "application/json");
    });
    std::size_t huge = post("/board/huge.json");
    ASSERT_TRUE(runUntil([&] { return reply(huge).has_value(); }, 20.0));
    EXPECT_FALSE(reply(huge)->complete);
    EXPECT_EQ(reply(huge)->statusCode, 0);
    EXPECT_NE(reply(huge)->error.find("larger than 16777216 bytes"), std::string::npos) << reply(huge)->error;
}

TEST_F(HttpClientTest, ARequestThatCannotBeRestrictedIsNotSent) {
    std::atomic<int> requests{0};
    server_.post("/board/user/register.json", [&](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content("{}", "application/json");
    });
    CurlTransfer::refuseOptionForTesting(CURLOPT_PROTOCOLS_STR);
    std::size_t refused = post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return reply(refused).has_value(); }, 10.0));
    CurlTransfer::refuseOptionForTesting(std::nullopt);
    EXPECT_FALSE(reply(refused)->complete);
    EXPECT_EQ(reply(refused)->statusCode, 0);
    const std::string expected = "HTTP request to " + server_.url("/board/user/register.json") +
                                 " not sent: libcurl cannot limit the transfer to http and https "
                                 "(CURLOPT_PROTOCOLS_STR: An unknown option was passed in to libcurl); the transfer "
                                 "was not started";
    EXPECT_EQ(reply(refused)->error, expected);
    EXPECT_TRUE(logged(expected));
    EXPECT_EQ(requests, 0);

    // The next one, restricted as it should be, goes out.
    std::size_t next = post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return reply(next).has_value(); }, 10.0));
    EXPECT_EQ(reply(next)->statusCode, 200);
    EXPECT_EQ(requests, 1);
}

}  // namespace
