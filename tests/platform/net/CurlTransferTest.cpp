/*
 * Exercises CurlTransfer against a local HTTP server: the body cap, how many redirects are
 * followed, which response's header fields are kept, POST bodies, the refusal to start a transfer
 * whose restricting libcurl options cannot be set, and the scheme limit. SetUp fetches the shared
 * CurlLibrary; each test builds Settings with settings() and hands them to run(), which creates
 * one transfer and performs it once. RefusedOption makes CurlTransfer treat one option as
 * unsupported for as long as it lives, so a test can see what create() does when libcurl lacks
 * that option.
 */
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlTransfer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/VelmoraTest.h"

using platform::CurlLibrary;
using platform::CurlTransfer;
using velmora::test::LocalHttpServer;

namespace {

// libcurl refuses `option` while this lives, as one built without it would.
class RefusedOption {
public:
    explicit RefusedOption(CURLoption option) { CurlTransfer::refuseOptionForTesting(option); }
    // Clearing in the destructor means an ASSERT that leaves the scope early still cannot leave
    // the option refused for later tests.
    ~RefusedOption() { CurlTransfer::refuseOptionForTesting(std::nullopt); }
    RefusedOption(const RefusedOption&) = delete;
    RefusedOption& operator=(const RefusedOption&) = delete;
};

class CurlTransferTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        // libcurl reads these proxy variables, and a proxy set in the environment would take the
        // requests away from the local server.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        std::string error;
        curl_ = CurlLibrary::shared(&error);
        ASSERT_NE(curl_, nullptr) << error;
    }

    // Defaults are a 1024-byte cap, a 10-second timeout and no redirects followed, so each test
    // opts in to following.
    CurlTransfer::Settings settings(const std::string& path, std::size_t cap = 1024, long redirects = 0) const {
        CurlTransfer::Settings s;
        s.url = server_.url(path);
        s.maximumBodySize = cap;
        s.timeoutMs = 10000;
        s.maximumRedirects = redirects;
        return s;
    }

    // The settings are moved into create(); when it fails the test is marked failed and a
    // default-constructed Result comes back so the test can continue to its own checks.
    CurlTransfer::Result run(CurlTransfer::Settings s) {
        std::string error;
        auto transfer = CurlTransfer::create(*curl_, std::move(s), error);
        if (!transfer) {
            ADD_FAILURE() << error;
            return {};
        }
        return transfer->perform();
    }

    const CurlLibrary* curl_ = nullptr;
    LocalHttpServer server_;
};

TEST_F(CurlTransferTest, TheBodyCapIsTheCallersWhetherTheLengthIsAnnouncedOrNot) {
    server_.get("/ten", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("0123456789", "application/octet-stream");
    });
    server_.get("/streamed", [](const httplib::Request&, httplib::Response& r) {
        // The provider writes one 11-byte chunk at offset 0 and ends once offset reaches 11, so
        // the body has no announced length and arrives chunked.
        r.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 11) {
                sink.done();
                return true;
            }
            return sink.write("0123456789A", 11);
        });
    });
    // A cap equal to the body's ten bytes is accepted: the limit is inclusive.
    CurlTransfer::Result exact = run(settings("/ten", 10));
    EXPECT_TRUE(exact.complete) << exact.error;
    EXPECT_EQ(exact.body, "0123456789");
    EXPECT_EQ(exact.statusCode, 200);
    EXPECT_EQ(exact.contentType, "application/octet-stream");

    for (const char* path : {"/ten", "/streamed"}) {
        SCOPED_TRACE(path);
        // /ten announces 10 bytes against a cap of 9 and /streamed sends 11 unannounced bytes
        // against a cap of 10, so each exceeds its cap by one; either way no partial body is
        // returned.
        CurlTransfer::Result over = run(settings(path, std::string_view(path) == "/ten" ? 9 : 10));
        EXPECT_FALSE(over.complete);
        EXPECT_EQ(over.body, "");
        EXPECT_NE(over.error.find("larger than"), std::string::npos) << over.error;
    }
}

TEST_F(CurlTransferTest, ARedirectIsTheAnswerUnlessTheCallerFollowsSome) {
    std::atomic<int> targetRequests{0};
    server_.get("/target", [&](const httplib::Request&, httplib::Response& r) {
        ++targetRequests;
        r.set_content("arrived", "text/plain");
    });
    server_.get("/one", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(server_.url("/target")); });
    server_.get("/two", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(server_.url("/one")); });

    // With maximumRedirects at 0 the 302 itself is the completed answer, not an error.
    CurlTransfer::Result refused = run(settings("/one"));
    EXPECT_TRUE(refused.complete) << refused.error;
    EXPECT_EQ(refused.statusCode, 302);
    EXPECT_EQ(targetRequests, 0) << "a transfer that follows no redirect never reaches the target";

    // /two redirects to /one, which redirects to /target: two hops, just within a limit of 2.
    CurlTransfer::Result followed = run(settings("/two", 1024, 2));
    EXPECT_TRUE(followed.complete) << followed.error;
    EXPECT_EQ(followed.statusCode, 200);
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(targetRequests, 1);

    // The same chain with a limit of 1 fails at the second hop before /target is asked, so its
    // count stays at 1.
    CurlTransfer::Result tooMany = run(settings("/two", 1024, 1));
    EXPECT_FALSE(tooMany.complete);
    EXPECT_NE(tooMany.error, "");
    EXPECT_EQ(targetRequests, 1);
}

TEST_F(CurlTransferTest, OnlyTheLastResponsesHeaderFieldsAreKept) {
    server_.get("/old", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("X-Old", "1");
        r.set_redirect(server_.url("/new"));
    });
    server_.get("/new", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("X-Seen", "a");
        // emplace adds a second field under a differently cased name instead of replacing X-Seen,
        // so the response carries the name twice.
        r.headers.emplace("x-seen", "b");
        r.set_content("{}", "application/json; charset=utf-8");
    });
    CurlTransfer::Result result = run(settings("/old", 1024, 1));
    ASSERT_TRUE(result.complete) << result.error;
    EXPECT_EQ(result.contentType, "application/json; charset=utf-8");
    // X-Old came with the redirect response, so finding it here would mean fields of an earlier
    // response leaked into the final one.
    EXPECT_EQ(result.headerFields.count("X-Old"), 0u);
    std::vector<std::string> seen;
    for (const auto& [name, value] : result.headerFields)
        if (strcasecmp(name.c_str(), "x-seen") == 0) seen.push_back(value);
    ASSERT_EQ(seen.size(), 1u) << "repeated names make one field";
    // The repeated name is folded into one field with comma-joined values; the test accepts either
    // order.
    EXPECT_TRUE(seen[0] == "a, b" || seen[0] == "b, a") << seen[0];
}

TEST_F(CurlTransferTest, APostSendsItsBodyAndWaitsForNoContinue) {
    std::string body, expect, method;
    server_.post("/form", [&](const httplib::Request& q, httplib::Response& r) {
        method = q.method;
        body = q.body;
        expect = q.get_header_value("Expect");
        r.set_content("ok", "text/plain");
    });
    CurlTransfer::Settings s = settings("/form");
    s.postBody = std::string(5000, 'x');  // kilobytes, sent without waiting for "100 Continue"
    CurlTransfer::Result result = run(std::move(s));
    ASSERT_TRUE(result.complete) << result.error;
    EXPECT_EQ(result.statusCode, 200) << result.body;
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(body.size(), 5000u);
    // An empty Expect header shows the body went out without the request asking for 100 Continue
    // first.
    EXPECT_EQ(expect, "");
}

TEST_F(CurlTransferTest, ATransferThatCannotBeRestrictedIsNeverMade) {
    std::atomic<int> requests{0};
    server_.get("/x", [&](const httplib::Request&, httplib::Response& r) {
        ++requests;
        r.set_content("x", "text/plain");
    });
    // Each row refuses one option; the rows for REDIR_PROTOCOLS_STR and MAXREDIRS allow 16
    // redirects so the transfer is one that follows redirects.
    const struct {
        CURLoption option;
        const char* name;
        long redirects;
    } cases[] = {
        {CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", 0},
        {CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", 16},
        {CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 0},
        {CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", 16},
        {CURLOPT_MAXFILESIZE_LARGE, "CURLOPT_MAXFILESIZE_LARGE", 0},
        {CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", 0},
        {CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 0},
        {CURLOPT_FORBID_REUSE, "CURLOPT_FORBID_REUSE", 0},
        {CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", 0},
        {CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedOption refused(c.option);
        CurlTransfer::Settings s = settings("/x", 1024, c.redirects);
        // Every row carries a header line so the CURLOPT_HTTPHEADER row has a header list whose
        // option can be refused.
        s.headerLines = {"X-Any: 1"};
        std::string error;
        // create() must return null, and its error must name both the refused option and that the
        // transfer was not started.
        EXPECT_EQ(CurlTransfer::create(*curl_, std::move(s), error), nullptr);
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_NE(error.find("not started"), std::string::npos) << error;
    }
    // With nothing refused the same kind of settings goes out, and a server count of exactly 1
    // shows none of the refused rows reached it.
    std::string error;
    auto transfer = CurlTransfer::create(*curl_, settings("/x"), error);
    ASSERT_NE(transfer, nullptr) << error;
    EXPECT_TRUE(transfer->perform().complete);
    EXPECT_EQ(requests, 1);
}

TEST_F(CurlTransferTest, TheProtocolRestrictionNamesWhatItKeeps) {
    RefusedOption refused(CURLOPT_PROTOCOLS_STR);
    std::string error;
    EXPECT_EQ(CurlTransfer::create(*curl_, settings("/x"), error), nullptr);
    // The message names the schemes kept and quotes, in parentheses, the option and libcurl's text
    // for the refusal.
    EXPECT_EQ(
        error,
        "libcurl cannot limit the transfer to http and https (CURLOPT_PROTOCOLS_STR: An unknown option was passed "
        "in to libcurl); the transfer was not started");
}

TEST_F(CurlTransferTest, OtherSchemesAreRefused) {
    // Each URL uses a scheme other than http or https; the transfer must fail rather than read a
    // file or speak another protocol.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "dict://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        CurlTransfer::Settings s = settings("/x");
        s.url = url;
        CurlTransfer::Result result = run(std::move(s));
        EXPECT_FALSE(result.complete);
        EXPECT_NE(result.error, "");
    }
}

}  // namespace
