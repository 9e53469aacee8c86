/*
 * Tests URLConnection::sendSynchronousRequest end to end against a local HTTP server and raw
 * sockets. download() builds a URLRequest that ignores cached data, sends it synchronously and
 * gathers the body, response and error into one Download. The tests cover a missing libcurl,
 * status and header passing, cache headers per policy, exact binary and very large bodies, the
 * body size limit, failures before and during the answer, the request timeout, redirect rules,
 * options libcurl refuses, and concurrent calls. Failing cases check for a missing body together
 * with a non-empty error, and where no answer came, a status of 0.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/OptionalLibrary.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/URLConnection.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/VelmoraTest.h"

using platform::URLConnection;
using platform::URLRequest;
using platform::URLRequestCachePolicy;
using platform::URLResponse;
using velmora::test::LocalHttpServer;

namespace {

// Tab-separated fields ending in a newline and holding multibyte UTF-8 text, so the body must
// round-trip as bytes, not as ASCII.
const std::string kCatalogue = "东部\t晨曦\t0\t127.0.0.7\t7000\t东部大区\t新服\t0\t0\t0\n";

// body is nullopt when the request fails; the tests expect response to report status 0 when no
// answer arrived.
struct Download {
    std::optional<std::string> body;
    URLResponse response;
    std::string error;
};

Download download(const std::string& url, double timeout = 10.0) {
    Download d;
    URLRequest request(url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeout);
    d.body = URLConnection::sendSynchronousRequest(request, &d.response, &d.error);
    return d;
}

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Byte i is (7i + i/251) mod 256: i = 1 gives 7, i = 251 gives (1757 + 1) & 0xFF = 222, so the
    // added i/251 shifts the sequence and it does not simply repeat every 256 bytes.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class DownloadTest : public velmora::test::VelmoraTest {
protected:
    LocalHttpServer server_;
};

TEST_F(DownloadTest, WithoutLibcurlTheDownloadFailsNamingTheLibrary) {
    // When rerunInFreshProcess returns true the test has run in another process and this one
    // stops, so the library override below cannot reach other tests.
    if (velmora::test::rerunInFreshProcess()) return;
    // Points the lookup of libcurl at a file name that does not exist, so loading it fails.
    ASSERT_TRUE(platform::openLibraryFromForTesting("libcurl", "libcurl-velmora-absent.so.4"));
    std::atomic<int> asked{0};
    server_.get("/serverlist.ini", [&](const httplib::Request&, httplib::Response& r) {
        ++asked;
        r.set_content(kCatalogue, "text/plain");
    });
    Download d = download(server_.url("/serverlist.ini"));
    EXPECT_EQ(d.body, std::nullopt);
    EXPECT_EQ(d.response.statusCode(), 0);
    EXPECT_EQ(d.error.rfind("libcurl (libcurl-velmora-absent.so.4) is not available: ", 0), 0u) << d.error;
    // A server count of 0 shows the failure came before any connection was made.
    EXPECT_EQ(asked, 0);
}

TEST_F(DownloadTest, ReturnsBodyStatusAndHeadersAndAsksCachesToReload) {
    httplib::Headers seen;
    server_.get("/serverlist.ini", [&](const httplib::Request& q, httplib::Response& r) {
        seen = q.headers;
        r.set_header("X-Catalogue-Revision", "7");
        r.set_content(kCatalogue, "text/plain; charset=utf-8");
    });

    Download d = download(server_.url("/serverlist.ini"));

    ASSERT_TRUE(d.body) << d.error;
    EXPECT_EQ(*d.body, kCatalogue);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.response.statusCode(), 200);
    // Asking in lower case finds the field sent as X-Catalogue-Revision, so lookup ignores case,
    // while allHeaderFields keeps the name as the server wrote it.
    EXPECT_EQ(d.response.valueForHTTPHeaderField("x-catalogue-revision"), "7");
    EXPECT_EQ(d.response.allHeaderFields().count("X-Catalogue-Revision"), 1u);
    auto header = [&](const char* name) {
        auto it = seen.find(name);
        return it == seen.end() ? std::string() : it->second;
    };
    EXPECT_EQ(header("Cache-Control"), "no-cache");
    EXPECT_EQ(header("Pragma"), "no-cache");
}

TEST_F(DownloadTest, ProtocolPolicyAddsNoCacheHeaders) {
    bool askedForReload = true;
    server_.get("/plain", [&](const httplib::Request& q, httplib::Response& r) {
        askedForReload = q.has_header("Cache-Control") || q.has_header("Pragma");
        r.set_content("ok", "text/plain");
    });
    std::string error;
    // A URLRequest given only a URL uses the protocol's default cache policy, and the response
    // pointer may be null.
    auto body = URLConnection::sendSynchronousRequest(URLRequest(server_.url("/plain")), nullptr, &error);
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(*body, "ok");
    EXPECT_FALSE(askedForReload);
}

TEST_F(DownloadTest, BodyComesBackWhateverTheStatus) {
    const std::string errorPage = "<html><body><h1>500 Internal Server Error</h1>error</body></html>";
    // /empty sets only a status, so the body is an empty string, which must still be present
    // rather than nullopt.
    server_.get("/empty", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
    server_.get("/broken", [&](const httplib::Request&, httplib::Response& r) {
        r.status = 500;
        r.set_content(errorPage, "text/html");
    });
    server_.get("/gone", [](const httplib::Request&, httplib::Response& r) {
        r.status = 404;
        r.set_content("not here", "text/plain");
    });
    const struct {
        const char* path;
        long status;
        std::string body;
    } cases[] = {{"/empty", 200, ""}, {"/broken", 500, errorPage}, {"/gone", 404, "not here"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Download d = download(server_.url(c.path));
        ASSERT_TRUE(d.body.has_value()) << d.error;
        EXPECT_EQ(*d.body, c.body);
        EXPECT_EQ(d.response.statusCode(), c.status);
    }
}

TEST_F(DownloadTest, BytesThatAreNotUtf8ComeBackExactly) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    // The explicit length of 12 keeps the two trailing NUL bytes that the C-string constructor
    // would stop at.
    bytes += std::string("\xC3\x28\xA0\xA1\xF0\x28\x8C\xBC\xFF\xFE\0\0", 12);
    server_.get("/binary", [&](const httplib::Request&, httplib::Response& r) {
        // The charset label must not lead the client to decode or replace any byte.
        r.set_content(bytes, "text/plain; charset=utf-8");
    });
    Download d = download(server_.url("/binary"));
    ASSERT_TRUE(d.body) << d.error;
    EXPECT_EQ(*d.body, bytes);
}

TEST_F(DownloadTest, FiftyMegabyteBodyArrivesWhole) {
    // 50 MiB is 52428800 bytes and must come back whole; the 60-second timeout leaves room for
    // slow machines.
    const std::string big = patternBytes(std::size_t{50} * 1024 * 1024);
    server_.get("/big",
                [&](const httplib::Request&, httplib::Response& r) { r.set_content(big, "application/octet-stream"); });
    Download d = download(server_.url("/big"), 60.0);
    ASSERT_TRUE(d.body) << d.error;
    EXPECT_EQ(d.body->size(), big.size());
    // EXPECT_TRUE on the comparison keeps gtest from printing two 50 MB strings when it fails.
    EXPECT_TRUE(*d.body == big);
}

TEST_F(DownloadTest, BodyBeyondTheLimitFailsTheTransfer) {
    // One byte over the limit is the smallest body that must fail.
    const std::size_t tooBig = URLConnection::kMaximumBodySize + 1;
    // Announced up front by its length.
    server_.get("/announced", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(patternBytes(tooBig), "application/octet-stream");
    });
    // A stream without a length that never ends.
    server_.get("/endless", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
            // The provider never calls done(), so only the size limit can end this transfer.
            static const std::string chunk(std::size_t{64} * 1024, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    for (const char* path : {"/announced", "/endless"}) {
        SCOPED_TRACE(path);
        Download d = download(server_.url(path), 60.0);
        EXPECT_FALSE(d.body.has_value());
        EXPECT_NE(d.error.find("larger than"), std::string::npos) << d.error;
    }
}

// Accepts one connection and hangs up without a word.
class HangUpListener {
public:
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back into
    // addr.
    HangUpListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            ADD_FAILURE() << "no listener on 127.0.0.1: " << std::strerror(errno);
        port_ = ntohs(addr.sin_port);
        // Accepts one connection and closes it at once, so the client sees the connection end
        // before any response arrives.
        thread_ = std::thread([this] {
            int peer = accept(fd_, nullptr, nullptr);
            if (peer >= 0) close(peer);
        });
    }
    ~HangUpListener() {
        shutdown(fd_, SHUT_RDWR);  // wakes accept() when no client came
        thread_.join();
        // Closed only after join so the thread never calls accept on a closed descriptor.
        close(fd_);
    }
    HangUpListener(const HangUpListener&) = delete;
    HangUpListener& operator=(const HangUpListener&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/serverlist.ini"; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(DownloadTest, NoBodyWhenNoCompleteAnswerArrives) {
    server_.get("/cut", [](const httplib::Request&, httplib::Response& r) {
        // The length announced is 1000 bytes; returning false after writing 16 drops the
        // connection, so the answer is incomplete.
        r.set_content_provider(1000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write("half a catalogue", 16);
            return false;  // hang up after 16 of 1000 bytes
        });
    });
    HangUpListener hangUp;
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"nothing listens on the port",
         "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/serverlist.ini"},
        {"server hangs up before answering", hangUp.url()},
        {"body broken off", server_.url("/cut")},
        {"not a URL", "http://[::1"},
        {"not an HTTP URL", "file:///etc/hostname"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Download d = download(c.url);
        EXPECT_FALSE(d.body.has_value());
        EXPECT_NE(d.error, "");
    }
}

TEST_F(DownloadTest, ServerThatNeverAnswersTimesOut) {
    // The request is accepted but never answered, so only the 1-second request timeout can end the
    // wait.
    server_.hang("/serverlist.ini");
    auto started = std::chrono::steady_clock::now();
    Download d = download(server_.url("/serverlist.ini"), 1.0);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(d.body.has_value());
    EXPECT_NE(d.error, "");
    EXPECT_EQ(d.response.statusCode(), 0);
    // Far below the 60-second default: the request's own timeout was used.
    EXPECT_LT(waited, 30.0);
}

TEST_F(DownloadTest, FollowsRedirectsToTheFinalBody) {
    server_.get("/old", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(server_.url("/new")); });
    server_.get("/new", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("X-Final", "yes");
        r.set_content(kCatalogue, "text/plain");
    });
    Download d = download(server_.url("/old"));
    ASSERT_TRUE(d.body) << d.error;
    EXPECT_EQ(*d.body, kCatalogue);
    EXPECT_EQ(d.response.statusCode(), 200);
    EXPECT_EQ(d.response.valueForHTTPHeaderField("X-Final"), "yes");
    // Location belonged to the redirect response, so it is absent from the final response's
    // fields.
    EXPECT_EQ(d.response.valueForHTTPHeaderField("Location"), std::nullopt);
}

TEST_F(DownloadTest, RedirectToAnotherSchemeIsNotFollowed) {
    server_.get("/elsewhere",
                [](const httplib::Request&, httplib::Response& r) { r.set_redirect("file:///etc/hostname"); });
    Download d = download(server_.url("/elsewhere"));
    EXPECT_FALSE(d.body.has_value());
    EXPECT_NE(d.error, "");
}

TEST_F(DownloadTest, MoreThanSixteenRedirectsFail) {
    std::atomic<int> hops{0};
    server_.get("/loop", [&](const httplib::Request&, httplib::Response& r) {
        ++hops;
        r.set_redirect(server_.url("/loop"));
    });
    Download d = download(server_.url("/loop"));
    EXPECT_FALSE(d.body.has_value());
    EXPECT_NE(d.error, "");
    // 17 requests reach the server: the first and sixteen followed redirects; the seventeenth
    // redirect is the one refused.
    EXPECT_EQ(hops, 17) << "the first request and sixteen redirects";
}

TEST_F(DownloadTest, ADownloadThatCannotBeRestrictedIsNotSent) {
    std::atomic<int> requests{0};
    server_.get("/serverlist.ini", [&](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content(kCatalogue, "text/plain");
    });
    for (CURLoption option : {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_MAXREDIRS,
                              CURLOPT_MAXFILESIZE_LARGE, CURLOPT_TIMEOUT_MS}) {
        SCOPED_TRACE(option);
        // Each option is refused around one download only and cleared right after, so the next
        // iteration refuses just its own option.
        platform::CurlTransfer::refuseOptionForTesting(option);
        Download d = download(server_.url("/serverlist.ini"));
        platform::CurlTransfer::refuseOptionForTesting(std::nullopt);
        EXPECT_FALSE(d.body.has_value());
        EXPECT_NE(d.error.find("the transfer was not started"), std::string::npos) << d.error;
        EXPECT_EQ(d.response.statusCode(), 0);
    }
    // None of the five refused downloads reached the server, and the last download shows the
    // client works again once nothing is refused.
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(download(server_.url("/serverlist.ini")).body, kCatalogue);
}

TEST_F(DownloadTest, WorksFromManyThreadsAtOnce) {
    server_.get("/serverlist.ini",
                [](const httplib::Request&, httplib::Response& r) { r.set_content(kCatalogue, "text/plain"); });
    std::vector<std::optional<std::string>> bodies(6);
    std::vector<std::thread> threads;
    threads.reserve(bodies.size());
    // Each thread writes only its own element of bodies, which was sized before any thread
    // started, so no reallocation moves the elements under them.
    for (auto& body : bodies) threads.emplace_back([&] { body = download(server_.url("/serverlist.ini")).body; });
    for (auto& t : threads) t.join();
    for (const auto& body : bodies) EXPECT_EQ(body, kCatalogue);
}

}  // namespace
