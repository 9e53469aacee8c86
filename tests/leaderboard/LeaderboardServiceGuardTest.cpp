// The local leaderboard service against bad input: text that is not clean UTF-8, bodies too
// large or of no declared length, requests that never end, clients that send slowly. Each bad
// request gets its answer (or its connection closed) and the board stays whole for everyone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/NSStringZentri.h"
#include "leaderboard/ListApi.h"
#include "leaderboard/ListResut.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LeaderboardBoard.h"
#include "tests/support/LeaderboardService.h"
#include "tests/support/VelmoraTest.h"

using velmora::test::LeaderboardBoard;
using velmora::test::LeaderboardService;
using Clock = std::chrono::steady_clock;

namespace {

// A plain TCP connection to the service, for requests no HTTP library would send.
class RawConnection {
public:
    explicit RawConnection(int port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(socket_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // Sends all of `bytes`; false when the service has closed the connection.
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            pollfd p{socket_, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
            const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Everything the service sends until it closes the connection or `seconds` pass.
    std::string receive(double seconds) {
        std::string out;
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{socket_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closedByService_ = true;
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    bool closedByService() const { return closedByService_; }

private:
    int socket_ = -1;
    bool connected_ = false;
    bool closedByService_ = false;
};

std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

class LeaderboardServiceGuardTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        salt_ = platform::Bundle::main().infoString("LeaderboardSalt");
        start();
    }
    void TearDown() override {
        service_.reset();
        VelmoraTest::TearDown();
    }

    void start(double requestSeconds = 5) {
        service_.reset();
        auto options = LeaderboardService::testOptions(home());
        options.requestSeconds = requestSeconds;
        service_ = std::make_unique<LeaderboardService>(options);
    }

    struct Answer {
        int status = 0;
        std::string body;
    };

    // A form POST as it is sent, bytes and all.
    Answer post(const std::string& path, const std::string& form) {
        httplib::Client client("127.0.0.1", service_->port());
        client.set_read_timeout(10, 0);
        auto result =
            client.Post(std::string(LeaderboardService::kBasePath) + path, form, "application/x-www-form-urlencoded");
        if (!result) return {};
        return {result->status, result->body};
    }

    // An upload with the right token; `server` and `nick` already percent-escaped.
    Answer upload(const std::string& server, const std::string& nick, const std::string& score = "300",
                  const std::string& level = "64") {
        return post("user/register.json", "server=" + server + "&nick=" + nick + "&score=" + score + "&level=" + level +
                                              "&token=" + LeaderboardBoard::md5Hex(score + level + salt_));
    }

    // The list, as a list request with the right token gets it; fails the test unless it answers
    // 200 with JSON.
    nlohmann::json list() {
        const std::string sec = "20260614010509";
        Answer answer = post("user/list.json", "sec=" + sec + "&token=" + LeaderboardBoard::md5Hex(sec + salt_));
        EXPECT_EQ(answer.status, 200) << answer.body;
        auto json = nlohmann::json::parse(answer.body, nullptr, false);
        EXPECT_TRUE(json.is_object() && json.contains("list")) << answer.body;
        return json.is_object() && json.contains("list") ? json["list"] : nlohmann::json::array();
    }

    using Connections = std::vector<std::unique_ptr<RawConnection>>;

    // Opens `count` connections to the service, each of which sends `start` and no more.
    void connectSending(int count, const std::string& start, Connections& into) {
        for (int i = 0; i < count; ++i) {
            into.push_back(std::make_unique<RawConnection>(service_->port()));
            ASSERT_TRUE(into.back()->connected());
            ASSERT_TRUE(into.back()->send(start));
        }
    }

    // How many of `connections` the service closes, waiting up to `seconds` on each in turn.
    static int closedWithin(Connections& connections, double seconds) {
        int closed = 0;
        for (auto& c : connections) {
            c->receive(seconds);
            closed += c->closedByService() ? 1 : 0;
        }
        return closed;
    }

    std::string salt_;
    std::unique_ptr<LeaderboardService> service_;
};

TEST_F(LeaderboardServiceGuardTest, BadTextInServerOrNickIsA400WithAnErrorBodyAndTheListAnswersAfterEach) {
    ASSERT_EQ(upload("%E4%B8%9C%E9%83%A8", "%E7%94%B2", "500").status, 200);  // 东部, 甲: the best to keep

    const struct {
        const char* what;
        const char* server;
        const char* nick;
        const char* field;
    } cases[] = {
        {"nick not UTF-8", "east", "%C3%28", "nick"},
        {"server not UTF-8", "%C3%28", "a", "server"},
        {"lone continuation byte", "east", "%80abc", "nick"},
        {"overlong NUL", "east", "%C0%80", "nick"},
        {"UTF-16 surrogate", "east", "%ED%A0%80", "nick"},
        {"beyond U+10FFFF", "east", "%F4%90%80%80", "nick"},
        {"NUL in nick", "%E4%B8%9C%E9%83%A8", "%E7%94%B2%00x", "nick"},
        {"NUL in server", "%E4%B8%9C%E9%83%A8%00x", "%E7%94%B2", "server"},
        {"escape in nick", "east", "a%1B%5B31m", "nick"},
        {"newline in server", "east%0Awest", "a", "server"},
        {"tab in nick", "east", "a%09b", "nick"},
        {"DEL in nick", "east", "a%7F", "nick"},
        {"C1 control in server", "east%C2%85", "a", "server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = upload(c.server, c.nick, "900");
        EXPECT_EQ(answer.status, 400);
        auto body = nlohmann::json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << answer.body;
        EXPECT_EQ(body["result"], "fail");
        EXPECT_EQ(body["error_code"], "invalid_text");
        EXPECT_EQ(body["error"].get<std::string>().rfind(c.field, 0), 0u) << body["error"];

        // The board answers, and the bad upload took nobody's place.
        auto entries = list();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["nick"], "甲");
        EXPECT_EQ(entries[0]["server"], "东部");
        EXPECT_EQ(entries[0]["score"], "500");
    }
    // The same holds for the list call's own fields, and a field given twice.
    EXPECT_EQ(post("user/list.json", "sec=2026%00&token=x").status, 400);
    EXPECT_EQ(upload("east", "a&nick=b").status, 400);
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(LeaderboardServiceGuardTest, CleanTextOfEveryScriptIsTaken) {
    EXPECT_EQ(upload("%E4%B8%9C%E9%83%A8+%E6%99%A8%E6%9B%A6", "%F0%9F%90%89Dr%C3%A4che").status, 200);
    auto entries = list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["server"], "东部 晨曦");
    EXPECT_EQ(entries[0]["nick"], "🐉Dräche");
}

TEST_F(LeaderboardServiceGuardTest, TwoNicksThatDifferOnlyAfterANulAreKeptApart) {
    // Over HTTP neither gets in (above); the store itself keys rows by every byte.
    LeaderboardBoard board(":memory:", salt_);
    using namespace std::string_literals;
    ASSERT_TRUE(board.record({"east", "a\0b"s, 300, 64, "t", "t"}));
    ASSERT_TRUE(board.record({"east", "a\0c"s, 200, 32, "t", "t"}));
    ASSERT_TRUE(board.record({"east", "a", 100, 16, "t", "t"}));
    ASSERT_TRUE(board.record({"east\0x"s, "a", 50, 8, "t", "t"}));
    ASSERT_TRUE(board.record({"east", "a\0c"s, 150, 8, "t", "t"}));  // worse: the 200 stays
    auto rows = board.top();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].nick, "a\0b"s);
    EXPECT_EQ(rows[0].score, 300);
    EXPECT_EQ(rows[1].nick, "a\0c"s);
    EXPECT_EQ(rows[1].score, 200);
    EXPECT_EQ(rows[2].nick, "a");
    EXPECT_EQ(rows[3].server, "east\0x"s);
    // And the list keeps them apart too.
    auto json = nlohmann::json::parse(LeaderboardBoard::listJson(rows));
    EXPECT_EQ(json["list"][0]["nick"].get<std::string>(), "a\0b"s);
    EXPECT_EQ(json["list"][1]["nick"].get<std::string>(), "a\0c"s);
}

TEST_F(LeaderboardServiceGuardTest, ARowThatIsNotUtf8StillListsWithAReplacementCharacter) {
    ASSERT_EQ(upload("east", "good", "10").status, 200);
    {
        // Written around the service, as an older service or a hand edit could have left it.
        LeaderboardBoard beside(home() + "/leaderboard-service.sqlite", salt_);
        ASSERT_TRUE(beside.record({"east", "\xC3\x28", 20, 2, "t", "t"}));
    }
    auto entries = list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["nick"], "\xEF\xBF\xBD(");
    EXPECT_EQ(entries[1]["nick"], "good");
    // The application reads that list too.
    clock_ = useManualClock();
    platform::HttpClient::shared().setBaseUrl(service_->baseUrl());
    bool done = false, succeeded = false;
    std::optional<ListResut> record;
    std::make_shared<ListApi>()->start(
        [&](const auto& r) {
            done = succeeded = true;
            record = platform::JsonModel::modelFromValue<ListResut>(JsonValue(r->responseText()));
        },
        [&](const auto&) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, 10.0));
    EXPECT_TRUE(succeeded);
    ASSERT_TRUE(record && record->list());
    EXPECT_EQ(record->list()->size(), 2u);
}

TEST_F(LeaderboardServiceGuardTest, AnOversizedBodyIsRefusedFromItsHeadersBeforeItIsRead) {
    const std::string head =
        "POST /korvethboard/user/register.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n";
    const struct {
        const char* what;
        std::string headers;
        const char* status;
        const char* code;
    } cases[] = {
        {"512 MB declared", "Content-Length: 536870912\r\n", "HTTP/1.1 413", "body_too_large"},
        {"one byte over the limit", "Content-Length: " + std::to_string(LeaderboardService::kMaximumBody + 1) + "\r\n",
         "HTTP/1.1 413", "body_too_large"},
        {"chunked", "Transfer-Encoding: chunked\r\n", "HTTP/1.1 411", "length_required"},
        {"no length", "", "HTTP/1.1 411", "length_required"},
        {"two lengths", "Content-Length: 10\r\nContent-Length: 600000000\r\n", "HTTP/1.1 400", "bad_length"},
        {"a length that is no number", "Content-Length: 1e9\r\n", "HTTP/1.1 400", "bad_length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(service_->port());
        ASSERT_TRUE(connection.connected());
        // Only the headers and the first bytes of the body: the answer comes without the rest.
        ASSERT_TRUE(connection.send(head + c.headers + "\r\n" + "server=east&nick=a"));
        const std::string reply = connection.receive(3.0);
        EXPECT_EQ(statusLine(reply).rfind(c.status, 0), 0u) << statusLine(reply);
        auto body = nlohmann::json::parse(bodyOf(reply), nullptr, false);
        EXPECT_TRUE(body.is_object() && body["error_code"] == c.code) << bodyOf(reply);
        EXPECT_TRUE(connection.closedByService());
    }
    EXPECT_TRUE(list().empty());
}

// The bound the service states is the one it keeps: a whole form body up to it is read and
// answered, one byte more is refused with the service's own error.
TEST_F(LeaderboardServiceGuardTest, AFormBodyUpToTheLimitIsTakenAndOneByteMoreIsRefused) {
    const std::string fields =
        "server=east&nick=a&score=300&level=64&token=" + LeaderboardBoard::md5Hex("30064" + salt_) + "&padding=";
    const struct {
        std::size_t size;
        int status;
        const char* code;
    } cases[] = {
        {LeaderboardService::kMaximumBody, 200, nullptr},
        {LeaderboardService::kMaximumBody + 1, 413, "body_too_large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string form = fields;
        form.resize(c.size, 'p');
        const Answer answer = post("user/register.json", form);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        auto body = nlohmann::json::parse(answer.body, nullptr, false);
        if (c.code)
            EXPECT_TRUE(body.is_object() && body["error_code"] == c.code) << answer.body;
        else
            EXPECT_TRUE(body.is_object() && body["result"] == "ok") << answer.body;
    }
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(LeaderboardServiceGuardTest, AHeadThatNeverEndsIsCutOffAtTheLimit) {
    for (const std::string start :
         {"POST /korvethboard/user/list.json?", "POST /korvethboard/user/list.json HTTP/1.1\r\n"}) {
        RawConnection connection(service_->port());
        ASSERT_TRUE(connection.connected());
        const std::string filler = start.back() == '?' ? std::string(std::size_t{64} * 1024, 'a')
                                                       : "X-Filler: " + std::string(1000, 'b') + "\r\n";
        // Sixteen megabytes would be taken whole by a service without a limit; this one stops
        // reading at its limit and closes, so the sending fails long before.
        bool refused = !connection.send(start);
        std::size_t sent = 0;
        for (; !refused && sent < std::size_t{16} * 1024 * 1024; sent += filler.size())
            refused = !connection.send(filler);
        if (!refused) connection.receive(2.0);
        EXPECT_TRUE(refused || connection.closedByService()) << sent << " bytes sent";
        EXPECT_LT(sent, 16u * 1024 * 1024);
    }
    EXPECT_TRUE(list().empty());
}

TEST_F(LeaderboardServiceGuardTest, SlowClientsDoNotStarveAListAndAreClosedAtTheDeadline) {
    start(4.0);
    ASSERT_EQ(upload("east", "a").status, 200);
    // A hundred clients that send the start of a request and then a byte now and then, so
    // that no single read ever waits long.
    constexpr int kSlow = 100;
    Connections slow;
    ASSERT_NO_FATAL_FAILURE(
        connectSending(kSlow, "POST /korvethboard/user/list.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", slow));
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (auto& c : slow) c->send("s");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // Within the client's own time-out; that the slow ones hold no worker meanwhile is shown
    // without the clock below (ClientsThatSendOnlyARequestLineHoldNoWorker).
    EXPECT_EQ(list().size(), 1u);

    // Each slow client, still trickling, is closed once its request has taken longer than the
    // deadline: waited for on each connection in turn.
    const int closed = closedWithin(slow, 30.0);
    trickling = false;
    trickle.join();
    EXPECT_EQ(closed, kSlow);
}

// Clients that send a request line and then nothing wait without a worker: twice as many of
// them as there are workers, and a list still answers, long before their deadline.
TEST_F(LeaderboardServiceGuardTest, ClientsThatSendOnlyARequestLineHoldNoWorker) {
    start(3600);  // were they holding workers, the list would wait this long
    ASSERT_EQ(upload("east", "a").status, 200);
    Connections idle;
    ASSERT_NO_FATAL_FAILURE(
        connectSending(2 * LeaderboardService::kWorkers, "POST /korvethboard/user/list.json HTTP/1.1\r\n", idle));
    EXPECT_EQ(list().size(), 1u);
    // A service that stops closes the connections it still holds.
    service_.reset();
    EXPECT_EQ(closedWithin(idle, 10.0), 2 * LeaderboardService::kWorkers);
}

TEST_F(LeaderboardServiceGuardTest, AClientThatSendsOnlyARequestLineIsClosedAtTheDeadlineWhileAListAnswers) {
    start(0.5);
    ASSERT_EQ(upload("east", "a").status, 200);
    Connections idle;
    ASSERT_NO_FATAL_FAILURE(
        connectSending(LeaderboardService::kWorkers + 1, "POST /korvethboard/user/list.json HTTP/1.1\r\n", idle));
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(closedWithin(idle, 30.0), LeaderboardService::kWorkers + 1);
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(LeaderboardServiceGuardTest, AClientThatSendsNothingIsClosedAtTheDeadline) {
    start(1.0);
    RawConnection idle(service_->port());
    ASSERT_TRUE(idle.connected());
    idle.receive(30.0);  // only a bound: the service closes it at its deadline, long before
    EXPECT_TRUE(idle.closedByService());
}

TEST_F(LeaderboardServiceGuardTest, UnknownPathsAnswerWithAnErrorBody) {
    httplib::Client client("127.0.0.1", service_->port());
    auto result = client.Get("/korvethboard/user/nothing.json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    auto body = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body["result"] == "fail") << result->body;
}

}  // namespace
