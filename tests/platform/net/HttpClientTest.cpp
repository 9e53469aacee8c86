#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using platform::CurlTransfer;
using platform::HttpClient;
using platform::HttpReply;
using velmora::test::LocalHttpServer;
using velmora::test::LocalTcpListener;
using velmora::test::ResourceOverlay;

namespace {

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

    // Posts to `path` on the server, with `timeout` seconds when given; the reply lands in
    // replies_->replies[index].
    std::size_t post(const std::string& path, std::optional<double> timeout = std::nullopt) {
        return postTo(server_.url(path), timeout);
    }
    std::size_t postTo(const std::string& url, std::optional<double> timeout = std::nullopt) {
        if (timeout)
            ResourceOverlay::setInfo(home() + "/info.json",
                                     platform::Value(platform::ValueMap{{"HTTPRequestTimeout", *timeout}}));
        const std::size_t index = replies_->replies.size();
        replies_->replies.emplace_back();
        HttpClient::shared().post(url, "a=1", [replies = replies_, index](HttpReply reply) {
            replies->allOnMainThread = replies->allOnMainThread && platform::RunLoop::isMainThread();
            replies->replies[index] = std::move(reply);
        });
        if (timeout) ResourceOverlay::clear();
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
        ResourceOverlay::clear();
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
    useManualClock();
    hangFirst("/board/user/register.json", HttpClient::kConnectionsPerHost);
    for (int i = 0; i < HttpClient::kConnectionsPerHost; ++i) post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return arrived_ == HttpClient::kConnectionsPerHost; }, 10.0))
        << arrived_ << " of the hanging requests arrived";

    // One whose time runs out before the six stall is never sent.
    const std::size_t expiring = post("/board/user/register.json", 1.5);
    advance(1.5);
    ASSERT_TRUE(runUntil([&] { return reply(expiring).has_value(); }, 10.0));
    const std::string expected =
        "HTTP request to " + server_.url("/board/user/register.json") + " not sent: timed out waiting for a connection";
    EXPECT_EQ(reply(expiring)->error, expected);
    EXPECT_FALSE(reply(expiring)->complete);
    EXPECT_TRUE(logged(expected));

    // The service answers again: once the six are two seconds old, the next one gets through
    // while they still hang.
    const std::size_t seventh = post("/board/user/register.json");
    advance(HttpClient::kStalledAfter - 1.5);
    ASSERT_TRUE(runUntil([&] { return reply(seventh).has_value(); }, 20.0));
    EXPECT_TRUE(reply(seventh)->complete) << reply(seventh)->error;
    EXPECT_EQ(reply(seventh)->statusCode, 200);
    EXPECT_EQ(replies_->count(), 2) << "the six still hang";
    EXPECT_EQ(arrived_, HttpClient::kConnectionsPerHost + 1) << "the expired one never arrived";

    // The six are older than two seconds now: the next one is not held back at all.
    const std::size_t eighth = post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return reply(eighth).has_value(); }, 20.0));
    EXPECT_EQ(reply(eighth)->statusCode, 200);

    release();
    ASSERT_TRUE(runUntil([&] { return replies_->count() == 9; }, 10.0));
    for (std::size_t i = 0; i < replies_->replies.size(); ++i)
        if (i != expiring) {
            EXPECT_TRUE(reply(i)->complete && reply(i)->statusCode == 200) << reply(i)->error;
        }
    EXPECT_TRUE(replies_->allOnMainThread);
}

TEST_F(HttpClientTest, AHostThatHangsGetsSixMoreRequestsEveryTwoSecondsNotAFlood) {
    useManualClock();
    hangFirst("/board/user/register.json", 1000);  // every request hangs
    const int rounds = 3;
    for (int i = 0; i < rounds * HttpClient::kConnectionsPerHost; ++i) post("/board/user/register.json");
    for (int round = 1; round <= rounds; ++round) {
        if (round > 1) advance(HttpClient::kStalledAfter);
        const int sent = round * HttpClient::kConnectionsPerHost;
        ASSERT_TRUE(runUntil([&] { return arrived_ >= sent; }, 10.0)) << arrived_ << " in round " << round;
        EXPECT_EQ(arrived_, sent) << "round " << round;
    }
    EXPECT_EQ(replies_->count(), 0);
}

TEST_F(HttpClientTest, AtMostSixtyFourTransfersRunInAll) {
    // Connections that are never accepted: the requests go out and hang in the listen queue.
    const int cap = HttpClient::kMaximumConnections;
    LocalTcpListener listener(2 * cap);
    useManualClock();
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/board/user/register.json";
    for (int i = 0; i < cap; ++i) postTo(url);
    // Six go out every two seconds; by then all 64 have gone and the last posted still waits,
    // until its time runs out: it is never sent.
    const std::size_t last = postTo(url, 21.0);
    for (int elapsed = 0; elapsed < 20; elapsed += 2) advance(HttpClient::kStalledAfter);
    std::vector<int> accepted;
    while (static_cast<int>(accepted.size()) < cap) {
        const int fd = listener.accept(10.0);
        ASSERT_GE(fd, 0) << accepted.size() << " connections came";
        accepted.push_back(fd);
    }
    advance(1.0);
    ASSERT_TRUE(runUntil([&] { return reply(last).has_value(); }, 10.0));
    EXPECT_EQ(reply(last)->error, "HTTP request to " + url + " not sent: timed out waiting for a connection");
    EXPECT_EQ(replies_->count(), 1);

    // The hung ones end when the listener goes.
    listener.close();
    for (int fd : accepted) ::shutdown(fd, SHUT_RDWR);
    ASSERT_TRUE(runUntil([&] { return replies_->count() == cap + 1; }, 30.0));
}

TEST_F(HttpClientTest, ABurstReachesAHostSixAtATime) {
    // Time stands still, so no transfer counts as stalled however slowly the machine runs.
    useManualClock();
    // The first requests are held until six are at the service together (the bound is only
    // for a client that never sends six), then every request is answered at once.
    struct Service {
        std::mutex mutex;
        std::condition_variable changed;
        int inside = 0;
        int most = 0;
    };
    auto service = std::make_shared<Service>();  // handlers may outlive a failed test
    server_.post("/board/user/register.json", [service](const httplib::Request&, httplib::Response& r) {
        std::unique_lock lock(service->mutex);
        service->most = std::max(service->most, ++service->inside);
        service->changed.notify_all();
        service->changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return service->most >= HttpClient::kConnectionsPerHost; });
        --service->inside;
        r.set_content("{}", "application/json");
    });
    const int posted = 40;
    for (int i = 0; i < posted; ++i) post("/board/user/register.json");
    ASSERT_TRUE(runUntil([&] { return replies_->count() == posted; }, 30.0));
    for (const auto& r : replies_->replies) EXPECT_EQ(r->statusCode, 200) << r->error;
    std::lock_guard lock(service->mutex);
    EXPECT_EQ(service->most, HttpClient::kConnectionsPerHost);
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
        // A type the local server does not compress: compressing 16 MB takes it long on a loaded machine.
        r.set_content(std::string(HttpClient::kMaximumBodySize + 1, ' '), "application/octet-stream");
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
