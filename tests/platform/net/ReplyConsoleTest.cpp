#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/VelmoraTest.h"

using platform::DebugConsole;
using platform::HttpClient;
using platform::HttpRequest;
using velmora::test::LocalHttpServer;

namespace {

class ConsoleRequest : public HttpRequest {
public:
    std::string name() const override { return "ConsoleRequest"; }
    std::string path() const override { return "user/console.json"; }
    Arguments arguments() const override { return {}; }
};

// A server's reply reaches the debug console (one line per transfer) without driving the
// terminal: its controls are shown escaped, its wording and fields stay, and the request still
// holds the reply as it came.
class ReplyConsoleTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        HttpClient::shared().setBaseUrl(server_.url("/board/"));
    }

    LocalHttpServer server_;
};

TEST_F(ReplyConsoleTest, AReplysControlSequencesAreLoggedEscaped) {
    const struct {
        int status;
        std::string contentType;
        std::string body;
        std::string text;  // the reply text, decoded
        std::string line;
    } cases[] = {
        {200, "text/plain", "\x1b]0;owned\x07\x1b[2J玩家\nnext", "\x1b]0;owned\x07\x1b[2J玩家\nnext",
         "成功: ConsoleRequest  地址:user/console.json  结果:\\x1b]0;owned\\x07\\x1b[2J玩家\\nnext"},
        // In Latin-1 the byte 0x9B is the C1 control CSI.
        {500, "text/plain; charset=iso-8859-1",
         "\x1b[31mfailed\x9b"
         "0m",
         "\x1b[31mfailed\xc2\x9b"
         "0m",
         "失败: ConsoleRequest code:500  地址:user/console.json  结果:\\x1b[31mfailed\\u009b0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        server_.post("/board/user/console.json", [c](const httplib::Request&, httplib::Response& r) {
            r.status = c.status;
            r.set_content(c.body, c.contentType);
        });
        DebugConsole::startCapture();
        auto request = std::make_shared<ConsoleRequest>();
        bool finished = false;
        request->start([&](const std::shared_ptr<HttpRequest>&) { finished = true; },
                       [&](const std::shared_ptr<HttpRequest>&) { finished = true; });
        ASSERT_TRUE(runUntil([&] { return finished; }, 10.0));
        EXPECT_EQ(DebugConsole::captured(), std::vector<std::string>{c.line});
        // Only the console escapes: the request holds the reply text as it came.
        EXPECT_EQ(request->responseText(), c.text);
    }
}

}  // namespace
