/*
 * Tests HttpRequest and HttpReplyCache against a LocalHttpServer on the loopback address, covering
 * request encoding, status handling, charset decoding, JSON parsing, callback order and lifetime,
 * and the on-disk reply cache. The fixture's answer() installs a canned reply at the request's
 * path and counts transfers. send() starts a request, spins the run loop until a callback fires,
 * and reports how many callbacks ran and whether all ran on the main thread. HttpCacheTest adds a
 * manual clock and a default JSON reply, so lifetime checks are driven by setNow rather than real
 * waiting. Cache writes happen off the main thread, so tests that inspect files call
 * waitUntilWritten first.
 */
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/OptionalLibrary.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CharsetDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpReplyCache.h"
#include "platform/net/HttpRequest.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using platform::HttpClient;
using platform::HttpRequest;
using platform::RunLoop;
using platform::Value;
using velmora::test::LocalHttpServer;
using velmora::test::ResourceOverlay;

namespace {

// A request with a fixed name and path, caller-given arguments and a cache lifetime in seconds.
// The default lifetime of 0 means the request neither stores nor reads the cache, as one of the
// cache tests checks.
class TestRequest : public HttpRequest {
public:
    TestRequest(Arguments arguments, long lifetime = 0) : arguments_(std::move(arguments)), lifetime_(lifetime) {}
    std::string name() const override { return "TestRequest"; }
    std::string path() const override { return "user/test.json"; }
    Arguments arguments() const override { return arguments_; }
    long cacheLifetime() const override { return lifetime_; }

private:
    Arguments arguments_;
    long lifetime_;
};

// Tally of the callbacks one request produced. onMainThread starts true and is ANDed on each
// callback, so a single callback off the main thread clears it. finished() turns true on the first
// callback of either kind.
struct Outcome {
    int successes = 0;
    int failures = 0;
    bool onMainThread = true;
    bool finished() const { return successes + failures > 0; }
};

// A reply as the handler should send it.
struct Reply {
    int status;
    std::string contentType;
    std::string body;
};

// Points every request at the local server and strips proxy settings, so each transfer reaches the
// handler that answer() or a test installed.
class HttpRequestTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        // libcurl reads these variables, and a proxy taken from the environment would route the
        // loopback transfers elsewhere.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        // With this base URL, TestRequest's path "user/test.json" resolves to
        // /board/user/test.json, the path every handler below registers.
        HttpClient::shared().setBaseUrl(server_.url("/board/"));
    }
    void TearDown() override {
        // Overlays such as a shortened timeout or a changed version string would otherwise carry
        // over into the next test.
        ResourceOverlay::clear();
        VelmoraTest::TearDown();
    }

    // Replaces the handler at the request path. The reply is captured by value, so it stays valid
    // after the caller's argument is gone. transfers_ is atomic because the handler runs on the
    // server's thread.
    void answer(const Reply& reply) {
        server_.post("/board/user/test.json", [this, reply](const httplib::Request&, httplib::Response& r) {
            ++transfers_;
            r.status = reply.status;
            r.set_content(reply.body, reply.contentType);
        });
    }

    // Starts the request and runs the loop until a callback ran.
    Outcome send(const std::shared_ptr<HttpRequest>& request, double realTimeout = 30.0) {
        // The outcome is shared with the callbacks, so a callback that fires after send() has
        // returned still writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        // record(success) builds a callback that bumps the matching count and folds in the thread
        // check.
        auto record = [outcome](bool success) {
            return [outcome, success](const std::shared_ptr<HttpRequest>&) {
                (success ? outcome->successes : outcome->failures)++;
                outcome->onMainThread = outcome->onMainThread && RunLoop::isMainThread();
            };
        };
        request->start(record(true), record(false));
        EXPECT_TRUE(runUntil([&] { return outcome->finished(); }, realTimeout));
        // Running on for 50 ms after the first callback lets a duplicate callback be counted.
        // Tests then expect exactly one success or one failure.
        runUntil([] { return false; }, 0.05);  // a second callback would show up here
        return *outcome;
    }

    LocalHttpServer server_;
    std::atomic<int> transfers_{0};
};

// The arguments travel form-encoded in a POST body. Reserved characters are escaped, for example a
// space to %20, & to %26, = to %3D and + to %2B. Non-ASCII text is percent-encoded byte by byte.
TEST_F(HttpRequestTest, PostsTheArgumentsFormEncodedUnderTheBaseUrl) {
    std::string method, body, type, path;
    // The handler writes through references. send() returns only after the callback, which comes
    // after the handler has run, so the values are set by the time they are checked.
    server_.post("/board/user/test.json", [&](const httplib::Request& q, httplib::Response& r) {
        method = q.method;
        body = q.body;
        type = q.get_header_value("Content-Type");
        path = q.path;
        r.set_content("{}", "application/json");
    });
    auto outcome =
        send(std::make_shared<TestRequest>(TestRequest::Arguments{{"nick", "玩家 one&=+"}, {"score", "12"}}));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(path, "/board/user/test.json");
    EXPECT_EQ(type, "application/x-www-form-urlencoded");
    EXPECT_EQ(body, "nick=%E7%8E%A9%E5%AE%B6%20one%26%3D%2B&score=12");
}

// Success depends on the status alone: 200 and 204 succeed, while 500 fails even with a JSON body.
// The 302 case fails with statusCode 302, so the redirect is reported rather than followed. A
// success line carries no code; a failure line carries the status after "code:".
TEST_F(HttpRequestTest, SuccessIsTheStatusAloneAndEachTransferLogsOneLine) {
    const struct {
        Reply reply;
        bool succeeds;
        std::string line;
    } cases[] = {
        {{200, "text/html", R"({"result":"ok"})"},
         true,
         R"(成功: TestRequest  地址:user/test.json  结果:{"result":"ok"})"},
        {{204, "text/plain", ""}, true, "成功: TestRequest  地址:user/test.json  结果:"},
        {{500, "application/json", R"({"error":"x"})"},
         false,
         R"(失败: TestRequest code:500  地址:user/test.json  结果:{"error":"x"})"},
        {{404, "text/plain", "gone"}, false, "失败: TestRequest code:404  地址:user/test.json  结果:gone"},
        {{302, "text/plain", ""}, false, "失败: TestRequest code:302  地址:user/test.json  结果:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        answer(c.reply);
        // Capture restarts for each case, so the comparison sees only this transfer's single line.
        platform::DebugConsole::startCapture();
        auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
        auto outcome = send(request);
        EXPECT_EQ(outcome.successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(outcome.failures, c.succeeds ? 0 : 1);
        EXPECT_TRUE(outcome.onMainThread);
        // statusCode keeps the HTTP status whichever callback ran.
        EXPECT_EQ(request->statusCode(), c.reply.status);
        EXPECT_EQ(platform::DebugConsole::captured(), std::vector<std::string>{c.line});
    }
}

// A refused connection fails with status 0 and no responseText, and its log line shows "(null)" as
// the result.
TEST_F(HttpRequestTest, NoConnectionAndTimeOutFailWithStatusZero) {
    HttpClient::shared().setBaseUrl("http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/board/");
    auto refused = std::make_shared<TestRequest>(TestRequest::Arguments{});
    EXPECT_EQ(send(refused).failures, 1);
    EXPECT_EQ(refused->statusCode(), 0);
    EXPECT_FALSE(refused->responseText());
    EXPECT_TRUE(logged("失败: TestRequest code:0  地址:user/test.json  结果:(null)"));

    // The test setting shortens the 60 seconds; the service answers only after the test. An
    // outcome within send()'s wait, half the default, is the setting's doing.
    ResourceOverlay::setInfo(home() + "/info.json", Value(platform::ValueMap{{"HTTPRequestTimeout", Value(0.5)}}));
    // The overlay takes effect at once; HttpClient::timeout() reads the setting on each call
    // rather than at startup.
    EXPECT_DOUBLE_EQ(HttpClient::timeout(), 0.5);
    HttpClient::shared().setBaseUrl(server_.url("/board/"));
    // The promise holds the slow handler until the test's end. set_value below releases the server
    // thread, so it does not sit out its 60-second wait after the request has timed out.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    server_.post("/board/user/test.json", [released](const httplib::Request&, httplib::Response& r) {
        released.wait_for(std::chrono::seconds(60));
        r.set_content("{}", "application/json");
    });
    auto slow = std::make_shared<TestRequest>(TestRequest::Arguments{});
    EXPECT_EQ(send(slow, HttpClient::kTimeout / 2).failures, 1);
    EXPECT_EQ(slow->statusCode(), 0);
    release->set_value();
}

// Zero, negative values and values above the minute are all ignored, and the timeout stays at 60
// seconds.
TEST_F(HttpRequestTest, ATimeoutSettingCanOnlyShortenTheMinute) {
    for (double setting : {0.0, -3.0, 600.0}) {
        ResourceOverlay::setInfo(home() + "/info.json",
                                 Value(platform::ValueMap{{"HTTPRequestTimeout", Value(setting)}}));
        EXPECT_DOUBLE_EQ(HttpClient::timeout(), 60.0) << setting;
    }
}

// Replies with no charset are read as UTF-8. A quoted charset name and a missing space after the
// semicolon are both accepted. Bytes that are not valid in the declared or implied set, or an
// unknown set name, give nullopt instead of altered text. The request still succeeds in every
// case.
TEST_F(HttpRequestTest, ReplyTextIsDecodedInTheDeclaredCharacterSet) {
    const struct {
        std::string contentType;
        std::string body;
        std::optional<std::string> text;
    } cases[] = {
        {"text/plain", "排行榜", "排行榜"},
        {"text/plain; charset=GBK", "\xC5\xC5\xD0\xD0\xB0\xF1", "排行榜"},
        {"text/plain; charset=\"gb2312\"", "\xD6\xD0\xCE\xC4", "中文"},
        {"text/html;charset=big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"text/plain", "\xC5\xC5\xD0\xD0", std::nullopt},  // GBK bytes read as UTF-8
        {"text/plain; charset=x-no-such-set", "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        answer({200, c.contentType, c.body});
        auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
        EXPECT_EQ(send(request).successes, 1);
        EXPECT_EQ(request->responseText(), c.text);
    }
}

// Parsing is chosen by content type, ignoring case and any parameters: application/json, text/json
// and text/javascript are parsed. text/html and text/plain are not, even though the body here is
// the same JSON.
TEST_F(HttpRequestTest, OnlyJsonContentTypesAreParsed) {
    const struct {
        std::string contentType;
        bool parsed;
    } cases[] = {
        {"application/json", true}, {"application/json; charset=utf-8", true},
        {"text/json", true},        {"Text/JavaScript", true},
        {"text/html", false},       {"text/plain", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        answer({200, c.contentType, R"({"list":[{"nick":"甲"}]})"});
        auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
        send(request);
        EXPECT_EQ(request->responseJson().isMap(), c.parsed);
        if (c.parsed) {
            EXPECT_EQ(*request->responseJson()["list"].array()->at(0)["nick"].text(), "甲");
        }
    }
}

// A reply nested 100000 levels deep is refused by the 256-level limit. The status is 200, so the
// request still succeeds, with responseJson empty. A body one byte over kMaximumBodySize fails
// with status 0, like a transfer that got no reply.
TEST_F(HttpRequestTest, DeepOrHugeRepliesFailCleanly) {
    const int depth = 100000;
    answer({200, "application/json", std::string(depth, '[') + std::string(depth, ']')});
    auto deep = std::make_shared<TestRequest>(TestRequest::Arguments{});
    EXPECT_EQ(send(deep).successes, 1);
    EXPECT_TRUE(deep->responseJson().isNone());
    EXPECT_TRUE(logged("JSON refused as damaged: nested deeper than 256 levels"));

    answer({200, "application/json", std::string(HttpClient::kMaximumBodySize + 1, ' ')});
    auto huge = std::make_shared<TestRequest>(TestRequest::Arguments{});
    EXPECT_EQ(send(huge).failures, 1);
    EXPECT_EQ(huge->statusCode(), 0);
}

// After start() the HTTP layer keeps the request alive even when the caller drops it. Once the
// callback has run, the layer releases both the request and the callback with its captures, which
// the two weak pointers observe.
TEST_F(HttpRequestTest, TheLayerLetsTheRequestAndItsCallbacksGoAfterTheyRan) {
    answer({200, "application/json", "{}"});
    auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
    std::weak_ptr<HttpRequest> weak = request;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> heldByCallback = token;
    bool done = false;
    // A null failure callback is accepted; only the success callback is given.
    request->start([token, &done](const std::shared_ptr<HttpRequest>&) { done = true; }, nullptr);
    request.reset();
    token.reset();
    EXPECT_FALSE(weak.expired()) << "the layer holds a started request";
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(heldByCallback.expired());
}

// The test body continues only in the fresh process, so the library override below does not reach
// the other tests.
TEST_F(HttpRequestTest, WithoutLibcurlARequestFailsCleanly) {
    if (velmora::test::rerunInFreshProcess()) return;
    // The library name is pointed at a file that does not exist, so loading libcurl fails.
    ASSERT_TRUE(platform::openLibraryFromForTesting("libcurl", "libcurl-velmora-absent.so.4"));
    answer({200, "application/json", "{}"});
    auto request = std::make_shared<TestRequest>(TestRequest::Arguments{{"nick", "甲"}});
    auto outcome = send(request);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.failures, 1);  // like an unreachable host
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(request->statusCode(), 0);
    EXPECT_EQ(request->responseText(), std::nullopt);
    // No transfer reached the server, yet the failure still comes through the normal callback path
    // on the main thread.
    EXPECT_EQ(transfers_, 0);
    EXPECT_TRUE(logged("失败: TestRequest code:0  地址:user/test.json"));
    EXPECT_TRUE(logged("libcurl (libcurl-velmora-absent.so.4) is not available"));
}

// Without ICU, UTF-8 bodies still decode, but any other charset yields nullopt.
// CharsetDecoder::decode gives the same answer when called directly.
TEST_F(HttpRequestTest, WithoutIcuOnlyUtf8IsDecoded) {
    if (velmora::test::rerunInFreshProcess()) return;
    ASSERT_TRUE(platform::openLibraryFromForTesting("ICU", "libicu-velmora-absent.so.72"));
    // UTF-8 is only checked, which needs no ICU; any other charset is not decoded.
    const struct {
        std::string contentType;
        std::string body;
        std::optional<std::string> text;
    } cases[] = {
        {"application/json", R"({"result":"ok"})", R"({"result":"ok"})"},
        {"text/plain; charset=GBK", "\xC5\xC5\xD0\xD0\xB0\xF1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        answer({200, c.contentType, c.body});
        auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
        EXPECT_EQ(send(request).successes, 1);  // success is the status alone
        EXPECT_EQ(request->responseText(), c.text);
        EXPECT_EQ(platform::CharsetDecoder::decode(c.body, c.contentType), c.text);
    }
    EXPECT_TRUE(logged("ICU (libicu-velmora-absent.so.72) is not available"));
}

// A certificate for 127.0.0.1 that signs itself, so no trust store knows it.
std::pair<X509*, EVP_PKEY*> selfSignedCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Setting the issuer to the subject's own name, then signing with the certificate's own key,
    // makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    return {cert, key};
}

TEST_F(HttpRequestTest, HttpsVerifiesThePeer) {
    auto [cert, key] = selfSignedCertificate();
    httplib::SSLServer tls(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    std::atomic<int> answered{0};
    tls.Post("/board/user/test.json", [&](const httplib::Request&, httplib::Response& r) {
        ++answered;
        r.set_content("{}", "application/json");
    });
    // Binding to port 0 lets the system choose a free port. A non-positive result means the bind
    // failed.
    const int port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // The server listens on its own thread, and the loop waits until it runs before any request is
    // sent.
    std::thread serving([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::yield();

    HttpClient::shared().setBaseUrl("https://127.0.0.1:" + std::to_string(port) + "/board/");
    auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
    EXPECT_EQ(send(request).failures, 1);
    EXPECT_EQ(request->statusCode(), 0);
    // Zero handler calls show that the TLS handshake failed and no request was sent.
    EXPECT_EQ(answered, 0) << "an untrusted certificate ends the transfer before the request is sent";
    // stop() ends listen_after_bind, so the join returns before tls is destroyed.
    tls.stop();
    serving.join();
}

// Every request built by cached() has a lifetime of 3600 seconds. Different sec values give
// different arguments, and therefore different cache keys.
class HttpCacheTest : public HttpRequestTest {
protected:
    void SetUp() override {
        HttpRequestTest::SetUp();
        useManualClock();
        answer({200, "application/json", R"({"list":[]})"});
    }
    static std::shared_ptr<TestRequest> cached(const std::string& sec = "1") {
        return std::make_shared<TestRequest>(TestRequest::Arguments{{"sec", sec}}, 3600);
    }
};

// Only the first send transfers. At ages 0 and 3600.9 a new request is answered from the store,
// while age 3601.0 transfers again. A stored answer comes in a later run-loop turn, carries parsed
// JSON but no responseText, and logs no console line.
TEST_F(HttpCacheTest, AStoredReplyAnswersWithoutATransferWithinItsLifetime) {
    ASSERT_EQ(send(cached()).successes, 1);
    ASSERT_EQ(transfers_, 1);

    for (double age : {0.0, 3600.9}) {
        clock_->setNow(age);
        platform::DebugConsole::startCapture();
        auto hit = cached();
        bool answered = false;
        hit->start([&](const std::shared_ptr<HttpRequest>&) { answered = true; }, nullptr);
        EXPECT_FALSE(answered) << "in a later turn";
        EXPECT_TRUE(runUntil([&] { return answered; })) << age;
        EXPECT_EQ(transfers_, 1);
        EXPECT_FALSE(hit->responseText());
        EXPECT_TRUE(hit->responseJson()["list"].isArray());
        EXPECT_TRUE(platform::DebugConsole::captured().empty());
    }

    clock_->setNow(3601.0);
    EXPECT_EQ(send(cached()).successes, 1);
    EXPECT_EQ(transfers_, 2);
}

TEST_F(HttpCacheTest, TheKeyHoldsEveryArgumentTheBaseUrlAndTheVersion) {
    ASSERT_EQ(send(cached("1")).successes, 1);
    send(cached("2"));
    EXPECT_EQ(transfers_, 2);

    HttpClient::shared().setBaseUrl("http://localhost:" + std::to_string(server_.port()) + "/board/");
    send(cached("1"));
    EXPECT_EQ(transfers_, 3);

    ResourceOverlay::setInfo(home() + "/info.json",
                             Value(platform::ValueMap{{"CFBundleShortVersionString", Value("9.9")}}));
    send(cached("1"));
    EXPECT_EQ(transfers_, 4);
}

// storedJson on a request that was never started ignores the lifetime: at 1e6 seconds, far past
// 3600, the stored reply is still returned.
TEST_F(HttpCacheTest, AnUnstartedRequestHandsOutTheStoredReplyWhateverItsAge) {
    EXPECT_TRUE(cached()->storedJson().isNone());
    send(cached());
    clock_->setNow(1e6);
    EXPECT_TRUE(cached()->storedJson()["list"].isArray());
    // Requests without a lifetime neither store nor read.
    EXPECT_TRUE(std::make_shared<TestRequest>(TestRequest::Arguments{{"sec", "1"}})->storedJson().isNone());
}

// Not stored: a non-JSON content type, a non-2xx status, and a JSON content type whose body does
// not parse.
TEST_F(HttpCacheTest, OnlyParsedSuccessfulRepliesAreStored) {
    for (const Reply& reply : {Reply{200, "text/html", R"({"list":[]})"}, Reply{500, "application/json", "{}"},
                               Reply{200, "application/json", "not json"}}) {
        answer(reply);
        send(cached());
        EXPECT_TRUE(cached()->storedJson().isNone()) << reply.status << " " << reply.contentType;
    }
}

TEST_F(HttpCacheTest, ADamagedCacheFileIsAMiss) {
    send(cached());
    // Writes land off the main thread, so without this wait the folder could still be empty when
    // it is overwritten.
    platform::HttpReplyCache::waitUntilWritten();
    for (const auto& entry : std::filesystem::directory_iterator(platform::HttpReplyCache::directory()))
        writeFile(entry.path().string(), "{\"key\": 1, \"reply\": ");
    EXPECT_TRUE(cached()->storedJson().isNone());
    EXPECT_EQ(send(cached()).successes, 1);
    EXPECT_EQ(transfers_, 2);
}

// After each store, every file's write time moves back a second, so earlier keys are strictly
// older. Of kMaximumEntries + 5 stores, the five oldest (keys 0 to 4) are pruned, and key 5 onward
// remain.
TEST_F(HttpCacheTest, OnlyTheNewestEntriesAreKept) {
    namespace fs = std::filesystem;
    const std::string folder = platform::HttpReplyCache::directory();
    for (std::size_t i = 0; i < platform::HttpReplyCache::kMaximumEntries + 5; ++i) {
        ASSERT_TRUE(platform::HttpReplyCache::store("key " + std::to_string(i), "[]", 0));
        // Distinct write times, oldest first.
        for (const auto& entry : fs::directory_iterator(folder))
            fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::seconds(1));
    }
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
              platform::HttpReplyCache::kMaximumEntries);
    EXPECT_FALSE(platform::HttpReplyCache::load("key 4"));
    EXPECT_TRUE(platform::HttpReplyCache::load("key 5"));
    EXPECT_TRUE(platform::HttpReplyCache::load("key 260"));
}

// A list reply of about `bytes` bytes, as the leaderboard service writes one.
std::string listReply(std::size_t bytes) {
    std::string body = R"({"list":[)";
    for (int i = 0; body.size() < bytes; ++i) {
        if (i) body += ",";
        body += R"({"server":"青龙区 天山雪","nick":"剑客)" + std::to_string(i) + R"(","score":")" +
                std::to_string(900000 - i) + R"(","level":8,"createtime":"2026-06-01 10:00:00"})";
    }
    return body + "]}";
}

// The error_code overloads make a missing folder count as zero files and zero bytes instead of
// throwing.
std::uintmax_t folderBytes(const std::string& folder, std::size_t* files = nullptr) {
    std::uintmax_t total = 0;
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        total += entry.file_size(ec);
        ++count;
    }
    if (files) *files = count;
    return total;
}

// The body is parsed once, on a worker thread, even for text/html. For application/json, the value
// the callback sees through replyJson is the very object responseJson returns; text/html has no
// responseJson. Reading the reply again does not parse it again.
TEST_F(HttpRequestTest, TheBodyIsParsedOnceOffTheMainThreadAndIsWhatCallersMap) {
    const std::string body = R"({"list":[{"nick":"甲","level":8}]})";
    for (const std::string type : {"application/json", "text/html"}) {
        SCOPED_TRACE(type);
        answer({200, type, body});
        auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
        const auto before = HttpRequest::parseCountsForTesting();
        const Value* seen = nullptr;
        bool done = false;
        request->start(
            [&](const std::shared_ptr<HttpRequest>& r) {
                seen = &r->replyJson();
                done = true;
            },
            nullptr);
        ASSERT_TRUE(runUntil([&] { return done; }));
        const auto after = HttpRequest::parseCountsForTesting();
        EXPECT_EQ(after.total - before.total, 1) << "parsed once";
        EXPECT_EQ(after.onMainThread - before.onMainThread, 0) << "and not on the main thread";
        EXPECT_EQ(*request->replyJson()["list"].array()->at(0)["nick"].text(), "甲");
        // For the JSON types the layer's parsed reply is that very value; the others have none.
        if (type == "application/json")
            EXPECT_EQ(&request->responseJson(), seen);
        else
            EXPECT_TRUE(request->responseJson().isNone());
        EXPECT_EQ(HttpRequest::parseCountsForTesting().total, after.total) << "reading it again parses nothing";
    }
}

// A model that reads "list" as a list of Entries and stores its length, or -1 when there is none.
// Every property is optional, so empty objects map too.
class Entries : public platform::JsonModel {
public:
    long count = -1;

protected:
    void readFields(platform::JsonFieldReader& reader) override {
        std::optional<std::vector<Entries>> list;
        reader.list("list", list);
        count = list ? static_cast<long>(list->size()) : -1;
    }
    bool propertyIsOptional(const std::string&) const override { return true; }
};

// Even with a 256 KiB body, the whole console line, body included, is written before the callback
// runs.
TEST_F(HttpRequestTest, TheConsoleLineOfALargeReplyIsAlsoWrittenBeforeTheCallback) {
    const std::string body = listReply(std::size_t{256} * 1024);
    answer({200, "application/json", body});
    platform::DebugConsole::startCapture();
    bool lineFirst = false;
    bool done = false;
    std::make_shared<TestRequest>(TestRequest::Arguments{})
        ->start(
            [&](const std::shared_ptr<HttpRequest>&) {
                lineFirst = platform::DebugConsole::captured() ==
                            std::vector<std::string>{"成功: TestRequest  地址:user/test.json  结果:" + body};
                done = true;
            },
            nullptr);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(lineFirst);
}

// mapReplyInto must be called before start. The model is handed out once, and a second take
// returns nothing. A JSON array yields no model; replyIsJson stays true, and replyJson is empty
// because the parsed value was moved into the mapper.
TEST_F(HttpRequestTest, AskedForAModelTheLayerFillsItBeforeTheCallback) {
    answer({200, "application/json", R"({"list":[{},{},{}]})"});
    auto request = std::make_shared<TestRequest>(TestRequest::Arguments{});
    request->mapReplyInto<Entries>();
    std::optional<Entries> model;
    request->start([&](const std::shared_ptr<HttpRequest>& r) { model = r->takeReplyModel<Entries>(); }, nullptr);
    ASSERT_TRUE(runUntil([&] { return model.has_value(); }));
    EXPECT_EQ(model->count, 3);
    EXPECT_FALSE(request->takeReplyModel<Entries>()) << "handed over once";

    answer({200, "application/json", "[1]"});  // JSON, but no object: no model
    auto array = std::make_shared<TestRequest>(TestRequest::Arguments{});
    array->mapReplyInto<Entries>();
    EXPECT_EQ(send(array).successes, 1);
    EXPECT_TRUE(array->replyIsJson());
    EXPECT_FALSE(array->takeReplyModel<Entries>());
    // The parsed reply went into the model (or nowhere), not copied.
    EXPECT_TRUE(array->replyJson().isNone());
}

// Four requests start together. Request 0's 1 MiB reply finishes its transfer first, while the
// other replies are held back until its parse has begun. A failure would push -1, so the sorted
// check also shows that all four succeeded.
TEST_F(HttpRequestTest, CallbacksComeInTheOrderTheTransfersFinished) {
    // The first reply is by far the largest, so its parse takes longest. The others are answered
    // only once that parse has begun (its transfer has finished), and come in while it runs.
    auto answerTheRest = std::make_shared<std::promise<void>>();
    std::shared_future<void> rest = answerTheRest->get_future().share();
    server_.post("/board/user/test.json", [rest](const httplib::Request& q, httplib::Response& r) {
        const int n = std::stoi(q.get_param_value("n"));
        // The wait is bounded, so a server thread is not stuck forever if the test ends early.
        if (n > 0) rest.wait_for(std::chrono::seconds(30));
        // A type the local server does not compress, so the reply goes out as soon as it is made.
        r.set_content(n == 0 ? listReply(1 << 20) : "{}", "application/octet-stream");
    });
    const long parsesBefore = HttpRequest::parseCountsForTesting().total;
    std::vector<int> order;
    for (int n = 0; n < 4; ++n)
        std::make_shared<TestRequest>(TestRequest::Arguments{{"n", std::to_string(n)}})
            ->start([&order, n](const auto&) { order.push_back(n); }, [&order](const auto&) { order.push_back(-1); });
    // A rise in the parse count means reply 0 has fully arrived; only then are the others let go.
    EXPECT_TRUE(runUntil([&] { return HttpRequest::parseCountsForTesting().total > parsesBefore; }));
    answerTheRest->set_value();
    ASSERT_TRUE(runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order.front(), 0) << "the large reply, whose transfer finished first, comes first";
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// parseReply judges JSON by the parsed text alone: an object or array counts, while a bare string,
// broken text or no text does not. jsonContentType comes from the type alone. Without a maker, no
// model is made.
TEST_F(HttpRequestTest, TheParseOfAReplyTellsJsonFromTheRestAndFillsAModel) {
    struct Case {
        std::optional<std::string> text;
        std::string contentType;
        bool isJson;
        bool jsonContentType;
    };
    const Case cases[] = {
        {R"({"list":[]})", "application/json; charset=utf-8", true, true},
        {"[1,2]", "text/html", true, false},
        {R"("only a string")", "text/json", false, true},
        {"{broken", "text/javascript", false, true},
        {std::nullopt, "application/json", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)") + " as " + c.contentType);
        const auto reply = HttpRequest::parseReply(c.text, c.contentType, nullptr);
        EXPECT_EQ(reply.isJson, c.isJson);
        EXPECT_EQ(reply.jsonContentType, c.jsonContentType);
        EXPECT_EQ(reply.json != nullptr, c.isJson);
        EXPECT_FALSE(reply.model);
    }

    // Asked for a Model, the parsed reply goes into it and none is kept beside it.
    HttpRequest::ModelMaker maker = [](Value& json) -> std::shared_ptr<void> {
        auto model = platform::JsonModel::modelFromValue<Entries>(std::move(json));
        return model ? std::make_shared<Entries>(std::move(*model)) : nullptr;
    };
    const auto mapped = HttpRequest::parseReply(std::string(R"({"list":[{},{}]})"), "application/json", maker);
    ASSERT_TRUE(mapped.model);
    EXPECT_EQ(std::static_pointer_cast<Entries>(mapped.model)->count, 2);
    EXPECT_FALSE(mapped.json);
    EXPECT_TRUE(mapped.isJson);
}

// An entry is a one-line header followed by the reply text as it arrived, so its file is at least
// the body's size and at most 1024 bytes more. loadText by cacheSlot returns that text together
// with the request's key.
TEST_F(HttpCacheTest, AnEntryIsTheReplyAsItCameAboutItsOwnSize) {
    const std::string body = listReply(1 << 20);
    answer({200, "application/json", body});
    // The local server compresses a megabyte of JSON with brotli: seconds on a loaded machine.
    ASSERT_EQ(send(cached(), 120.0).successes, 1);
    platform::HttpReplyCache::waitUntilWritten();
    std::size_t files = 0;
    const std::uintmax_t bytes = folderBytes(platform::HttpReplyCache::directory(), &files);
    EXPECT_EQ(files, 1u);
    EXPECT_GE(bytes, body.size());
    EXPECT_LE(bytes, body.size() + 1024) << "the reply and a one-line header, nothing escaped or indented";
    auto stored = platform::HttpReplyCache::loadText(cached()->cacheSlot());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->text, body);
    EXPECT_EQ(stored->key, cached()->cacheKey());
}

// The observer sees exactly one write, and it runs off the main thread. storedJson already answers
// before that write has landed.
TEST_F(HttpCacheTest, TheCacheIsWrittenOffTheMainThread) {
    std::vector<bool> onMain;
    std::mutex mutex;
    platform::HttpReplyCache::setWriteObserverForTesting([&] {
        std::lock_guard lock(mutex);
        onMain.push_back(RunLoop::isMainThread());
    });
    ASSERT_EQ(send(cached()).successes, 1);
    // Readable at once, before the write has landed.
    EXPECT_TRUE(cached()->storedJson()["list"].isArray());
    platform::HttpReplyCache::waitUntilWritten();
    platform::HttpReplyCache::setWriteObserverForTesting(nullptr);
    EXPECT_EQ(onMain, std::vector<bool>{false});
    EXPECT_EQ(folderBytes(platform::HttpReplyCache::directory()) > 0, true);
}

// About 10 MiB per entry, and three more entries than the byte bound holds. The expected file
// count treats each entry as its reply plus 200 bytes. The newest entries survive, and the one
// just older than them is gone.
TEST_F(HttpCacheTest, TheCacheIsBoundInTotalBytesAndKeepsTheNewest) {
    namespace fs = std::filesystem;
    using platform::HttpReplyCache;
    const std::string folder = HttpReplyCache::directory();
    const std::string reply = listReply(10 << 20);
    const std::size_t count = HttpReplyCache::kMaximumTotalBytes / reply.size() + 3;
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(HttpReplyCache::store("key " + std::to_string(i), reply, 0));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::seconds(1));
    }
    std::size_t files = 0;
    EXPECT_LE(folderBytes(folder, &files), HttpReplyCache::kMaximumTotalBytes);
    EXPECT_EQ(files, HttpReplyCache::kMaximumTotalBytes / (reply.size() + 200));
    EXPECT_TRUE(HttpReplyCache::load("key " + std::to_string(count - 1))) << "the newest is kept whole";
    // The headers tell which entries are there, without parsing megabytes again.
    EXPECT_TRUE(HttpReplyCache::loadHeader("key " + std::to_string(count - files)));
    EXPECT_FALSE(HttpReplyCache::loadHeader("key " + std::to_string(count - files - 1)));
    EXPECT_FALSE(HttpReplyCache::loadHeader("key 0"));

    // A reply larger than an entry may be is not stored at all.
    EXPECT_FALSE(HttpReplyCache::store("too large", std::string(HttpReplyCache::kMaximumReplyBytes + 1, ' '), 0));
    EXPECT_FALSE(HttpReplyCache::loadHeader("too large"));
}

// An entry over kMaximumEntryBytes, or one whose header line exceeds kMaximumHeaderBytes, reads as
// a miss and is deleted on that read, so the next send transfers again.
TEST_F(HttpCacheTest, AnOversizedEntryIsAMissAndIsRemoved) {
    namespace fs = std::filesystem;
    using platform::HttpReplyCache;
    send(cached());
    HttpReplyCache::waitUntilWritten();
    fs::path file = fs::directory_iterator(HttpReplyCache::directory())->path();

    // Past the bound of an entry (a sparse file: nothing is written).
    fs::resize_file(file, HttpReplyCache::kMaximumEntryBytes + 1);
    EXPECT_TRUE(cached()->storedJson().isNone());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(send(cached()).successes, 1);
    EXPECT_EQ(transfers_, 2);
    HttpReplyCache::waitUntilWritten();

    // A header line past its own bound.
    writeFile(file.string(), R"({"key":")" + std::string(HttpReplyCache::kMaximumHeaderBytes, 'k') + "\"}\n[]");
    EXPECT_FALSE(HttpReplyCache::loadHeader(cached()->cacheSlot()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(send(cached()).successes, 1);
    EXPECT_EQ(transfers_, 3);

    // One that an earlier version left past the bound goes with the next write, unread.
    const fs::path earlier = fs::path(HttpReplyCache::directory()) / "0123456789abcdef0123456789abcdef.json";
    std::ofstream(earlier) << "{";
    fs::resize_file(earlier, HttpReplyCache::kMaximumEntryBytes + 1);
    ASSERT_TRUE(HttpReplyCache::store("another key", "[]", 0));
    EXPECT_FALSE(fs::exists(earlier));
}

// An entry written as a single JSON object, with the reply as a string field, fails loadHeader and
// is deleted. The one transfer counted is the send after that, since the earlier store went
// directly into the cache.
TEST_F(HttpCacheTest, AFileOfAnotherFormIsAMissIsRemovedAndTheReplyIsFetchedAgain) {
    // One JSON object with the reply as a string, as entries were once written.
    auto request = cached();
    const std::string key = request->cacheKey();
    ASSERT_TRUE(platform::HttpReplyCache::store(key, "[]", 0));
    const std::filesystem::path file =
        std::filesystem::directory_iterator(platform::HttpReplyCache::directory())->path();
    platform::ValueMap earlier{{"key", Value(key)}, {"savedAt", Value(platform::dateNow())}, {"reply", Value("[]")}};
    writeFile(file.string(), Value(earlier).toJson());

    EXPECT_FALSE(platform::HttpReplyCache::loadHeader(key));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(send(cached()).successes, 1);
    EXPECT_EQ(transfers_, 1);
    platform::HttpReplyCache::waitUntilWritten();
    EXPECT_TRUE(cached()->storedJson()["list"].isArray());
}

// `count` files in `folder` that are not the cache's, each named by `name(i)`.
void fillWithOthersFiles(const std::string& folder, int count, const std::function<std::string(int)>& name) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) std::ofstream(folder + "/" + name(i)) << "someone's file " << i;
}

// A missing folder counts as zero files instead of throwing.
std::size_t filesIn(const std::string& folder) {
    std::error_code ec;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder, ec), std::filesystem::directory_iterator()));
}

// The foreign files outnumber kMaximumEntries twice over, in four forms: another name ending in
// .json, upper-case digests, 31-digit digests, and digests with ".bak" after them. All of them and
// the three new entries survive, so pruning counts and deletes only names in the cache's exact
// form.
TEST_F(HttpCacheTest, PruningRemovesOnlyTheCachesOwnFiles) {
    using platform::HttpReplyCache;
    const std::string folder = HttpReplyCache::directory();
    // Far more than the cache keeps, in names close to its own: another name ending in ".json",
    // upper-case or short digests, a digest with more after it.
    const int others = 2 * static_cast<int>(HttpReplyCache::kMaximumEntries);
    fillWithOthersFiles(folder, others, [](int i) {
        const std::string digits = platform::format("%032x", i);
        switch (i % 4) {
        case 0: return "notes " + std::to_string(i) + ".json";
        case 1: return platform::format("%032X", i + 0xABC00) + ".json";
        case 2: return digits.substr(1) + ".json";
        default: return digits + ".json.bak";
        }
    });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(HttpReplyCache::store("key " + std::to_string(i), "[]", 0));
    EXPECT_EQ(filesIn(folder), static_cast<std::size_t>(others) + 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(HttpReplyCache::load("key " + std::to_string(i))) << i;
}

// Whether the cache folder itself or its parent is a symlink, the cache is neither written nor
// read. Store returns false and logs, every send transfers, and the linked folder keeps its 300
// files.
TEST_F(HttpCacheTest, ACacheFolderThatIsALinkIsNotUsedAndRequestsStillWork) {
    namespace fs = std::filesystem;
    const fs::path folder(platform::HttpReplyCache::directory());
    for (const fs::path& link : {folder, folder.parent_path()}) {
        SCOPED_TRACE(link.string());
        // Removing the parent lets the symlink take the place of a real folder.
        fs::remove_all(folder.parent_path());
        const std::string someoneElses = home() + "/someone-else";
        fs::remove_all(someoneElses);
        fillWithOthersFiles(someoneElses + "/HttpReplies", 300, [](int i) { return std::to_string(i) + ".json"; });
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(link == folder ? someoneElses + "/HttpReplies" : someoneElses, link);
        transfers_ = 0;

        platform::DebugConsole::startCapture();
        EXPECT_EQ(send(cached()).successes, 1);
        platform::HttpReplyCache::waitUntilWritten();
        EXPECT_FALSE(platform::HttpReplyCache::store("a key", "[]", 0));
        EXPECT_TRUE(platform::DebugConsole::capturedContains("reply cache not written"));
        platform::DebugConsole::stopCapture();
        EXPECT_TRUE(cached()->storedJson().isNone());
        EXPECT_EQ(send(cached()).successes, 1) << "no cache: the request goes out again";
        EXPECT_EQ(transfers_, 2);
        platform::HttpReplyCache::waitUntilWritten();
        EXPECT_EQ(filesIn(someoneElses + "/HttpReplies"), 300u) << "nothing removed, nothing added";
    }
}

}  // namespace
