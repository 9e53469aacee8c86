#include "tests/support/LeaderboardService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/Bundle.h"
#include "tests/support/RequestGate.h"

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// The UTF-8 text in another character set; unchanged when ICU does not know the set.
std::string encoded(const std::string& utf8, const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 4 + 4, '\0');
    int32_t length = ucnv_convert(charset.c_str(), "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return utf8;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Waits until `socket` is ready for `events`, at most until `deadline`; false at the deadline,
// on an error, or once the service stops.
bool waitFor(int socket, short events, Clock::time_point deadline, const std::atomic<bool>& stopping) {
    for (;;) {
        if (stopping) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{socket, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (ready > 0) return true;  // hang-ups and errors too: the call that follows reports them
        if (ready < 0 && errno != EINTR) return false;
    }
}

void addressOf(int socket, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* a = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, a, &length) : ::getsockname(socket, a, &length)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection as cpp-httplib reads and writes it, with the service's limits: the whole
// request must arrive by its deadline and is at most `readLimit` bytes (more is an error, as
// if the client had gone), and each write must find room within `writeSeconds`.
class GuardedStream final : public httplib::Stream {
public:
    // `arrived`: the request's bytes already read from the socket, read first.
    GuardedStream(RequestGate::Arrival arrived, double writeSeconds, std::size_t readLimit,
                  const std::atomic<bool>& stopping)
        : socket_(arrived.socket),
          readDeadline_(arrived.deadline),
          writeTimeout_(seconds(writeSeconds)),
          readLimit_(readLimit),
          stopping_(stopping),
          buffer_(std::move(arrived.bytes)),
          received_(buffer_.size()) {}

    bool is_readable() const override {
        if (start_ < buffer_.size()) return true;
        pollfd p{socket_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    bool is_writable() const override { return waitFor(socket_, POLLOUT, Clock::now() + writeTimeout_, stopping_); }

    ssize_t read(char* ptr, size_t size) override {
        if (start_ == buffer_.size()) {
            const ssize_t got = fill();
            if (got <= 0) return got;
        }
        const std::size_t n = std::min(size, buffer_.size() - start_);
        std::memcpy(ptr, buffer_.data() + start_, n);
        start_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0 || errno != EINTR) return sent;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(socket_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(socket_, false, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    // Reads what has arrived into the buffer: its size, 0 at the end of the stream, -1 past
    // the deadline or the limit.
    ssize_t fill() {
        start_ = 0;
        buffer_.resize(kChunk);
        ssize_t got = -1;
        if (received_ < readLimit_ && waitFor(socket_, POLLIN, readDeadline_, stopping_)) {
            do {
                got = ::recv(socket_, buffer_.data(), std::min(kChunk, readLimit_ - received_), 0);
            } while (got < 0 && errno == EINTR);
        }
        buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        received_ += buffer_.size();
        return got;
    }

    int socket_;
    Clock::time_point readDeadline_;
    Clock::duration writeTimeout_;
    std::size_t readLimit_;
    const std::atomic<bool>& stopping_;
    static constexpr std::size_t kChunk = 4096;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t received_;
};

void sendJson(httplib::Response& r, int status, const std::string& json) {
    r.status = status;
    r.set_content(json, "application/json; charset=utf-8");
}

// Whether the request's body must be refused from its headers alone (the response is then
// set): a body larger than the service takes, one whose length is not declared (chunked, or
// no Content-Length on a method that carries one), or one declared in a way that cannot be
// read one way only.
static_assert(LeaderboardService::kMaximumBody <= CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH,
              "a form body the service takes is one cpp-httplib parses");

bool bodyRefused(const httplib::Request& q, httplib::Response& r) {
    auto refuse = [&r](int status, const std::string& code, const std::string& message) {
        sendJson(r, status, LeaderboardBoard::refusal(code, message).json);
        return true;
    };
    if (q.has_header("Transfer-Encoding"))
        return refuse(411, "length_required", "a body must be sent with its Content-Length, not chunked");
    const bool carriesBody =
        q.method == "POST" || q.method == "PUT" || q.method == "PATCH" || q.method == "DELETE" || q.method == "PRI";
    const std::size_t declared = q.get_header_value_count("Content-Length");
    if (declared == 0) {
        if (carriesBody) return refuse(411, "length_required", "a body must be sent with its Content-Length");
        return false;
    }
    const std::string length = q.get_header_value("Content-Length");
    if (declared > 1 || length.empty() || length.size() > 18 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refuse(400, "bad_length", "the Content-Length is not one whole number");
    if (std::stoull(length) > LeaderboardService::kMaximumBody)
        return refuse(413, "body_too_large",
                      "a body may be at most " + std::to_string(LeaderboardService::kMaximumBody) + " bytes");
    return false;
}

// Closes a connection so that the client can still read the reply: the service says it has
// finished, then takes (and drops) what the client still sends for a moment.
void closeGently(int socket, const std::atomic<bool>& stopping) {
    ::shutdown(socket, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char sink[4096];
    std::size_t drained = 0;
    while (drained < std::size_t{256} * 1024 && waitFor(socket, POLLIN, until, stopping)) {
        const ssize_t got = ::recv(socket, sink, sizeof sink, 0);
        if (got <= 0) break;
        drained += static_cast<std::size_t>(got);
    }
    ::close(socket);
}

}  // namespace

// cpp-httplib's server, one request per connection: each connection waits in a RequestGate
// until its request has arrived, and only then takes a worker, which reads it through a
// GuardedStream. A client that sends slowly holds no worker; one that reads its reply slowly
// holds one no longer than the write deadline.
class LeaderboardService::GuardedServer : public httplib::Server {
public:
    GuardedServer(double requestSeconds, double writeSeconds)
        : requestSeconds_(requestSeconds), writeSeconds_(writeSeconds) {
        gate_ =
            std::make_unique<RequestGate>(kMaximumHead + kMaximumBody, kMaximumBody, [this](RequestGate::Arrival a) {
                workers_.enqueue([this, a = std::move(a)]() mutable { serve(std::move(a)); });
            });
        // The accepting thread only hands each connection to the gate.
        new_task_queue = [] { return new AtOnce; };
    }
    ~GuardedServer() override { finish(); }
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    std::atomic<bool> stopping{false};

    // cpp-httplib listens with a queue of 5 connections: when more arrive at once than the
    // accepting thread has taken, the rest wait for the client's next try, a second or more
    // later. Listening again on the bound socket makes the queue as long as the system allows.
    void lengthenAcceptQueue() { ::listen(svr_sock_, SOMAXCONN); }

    // Once the accepting thread has ended: the requests being answered finish (quickly, as
    // `stopping` cuts every wait short) and the connections still arriving are closed.
    void finish() {
        gate_.reset();
        if (!finished_) workers_.shutdown();
        finished_ = true;
    }

private:
    class AtOnce final : public httplib::TaskQueue {
    public:
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override {}
    };

    bool process_and_close_socket(socket_t socket) override {
        gate_->admit(socket, Clock::now() + seconds(requestSeconds_));
        return true;
    }

    void serve(RequestGate::Arrival arrival) {
        const int socket = arrival.socket;
        GuardedStream stream(std::move(arrival), writeSeconds_, kMaximumHead + kMaximumBody, stopping);
        bool closed = false;
        process_request(stream, true, closed, nullptr);
        closeGently(socket, stopping);
    }

    double requestSeconds_;
    double writeSeconds_;
    httplib::ThreadPool workers_{kWorkers};
    std::unique_ptr<RequestGate> gate_;
    bool finished_ = false;
};

LeaderboardService::LeaderboardService(Options options) : options_(std::move(options)) {
    const std::string& salt = options_.salt;
    if (salt.size() != 13 || !std::all_of(salt.begin(), salt.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        throw std::runtime_error("the leaderboard salt must be 13 lower-case letters");
    board_ = std::make_unique<LeaderboardBoard>(options_.databasePath, salt);
    server_ = std::make_unique<GuardedServer>(options_.requestSeconds, options_.writeSeconds);
    httplib::Server& server = *server_;

    // A client that hangs up mid-reply must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    server.set_read_timeout(seconds(options_.requestSeconds));
    server.set_write_timeout(seconds(options_.writeSeconds));
    server.set_payload_max_length(kMaximumBody);
    server.set_pre_routing_handler([](const httplib::Request& q, httplib::Response& r) {
        return bodyRefused(q, r) ? httplib::Server::HandlerResponse::Handled
                                 : httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_expect_100_continue_handler(
        [](const httplib::Request& q, httplib::Response& r) { return bodyRefused(q, r) ? r.status : 100; });
    // Every error the service answers carries a body that says what went wrong.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& r) {
        if (!r.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const std::string status = std::to_string(r.status);
        sendJson(r, r.status, LeaderboardBoard::refusal("http_" + status, "HTTP status " + status).json);
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& r, const std::exception_ptr& e) {
        std::string what = "internal error";
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& thrown) {
            what += std::string(": ") + thrown.what();
        } catch (...) {}
        sendJson(r, 500, LeaderboardBoard::refusal("internal_error", what).json);
    });

    const std::string base = kBasePath;
    server.Post(base + "user/register.json", [this](const auto& q, auto& r) { registerEntry(q, r); });
    server.Post(base + "user/list.json", [this](const auto& q, auto& r) { listEntries(q, r); });
    if (!options_.catalogueFile.empty() && !options_.cataloguePath.empty()) {
        server.Get(options_.cataloguePath, [this](const httplib::Request&, httplib::Response& r) {
            std::ifstream in(options_.catalogueFile, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (in)
                r.set_content(bytes.str(), "text/plain; charset=utf-8");
            else
                r.status = 404;
        });
    }
    port_ = options_.port > 0 ? (server.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1)
                              : server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    server_->lengthenAcceptQueue();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

LeaderboardService::~LeaderboardService() {
    {
        std::lock_guard lock(mutex_);
        isStopping_ = true;
    }
    stopping_.notify_all();
    server_->stopping = true;
    server_->stop();
    thread_.join();
    server_->finish();
}

LeaderboardService::Options LeaderboardService::testOptions(const std::string& folder) {
    Options options;
    options.databasePath = folder + "/leaderboard-service.sqlite";
    options.salt = platform::Bundle::main().infoString("LeaderboardSalt");
    return options;
}

std::string LeaderboardService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + kBasePath; }

void LeaderboardService::setSwitches(Switches switches) {
    std::lock_guard lock(mutex_);
    switches_ = std::move(switches);
}

LeaderboardService::Switches LeaderboardService::switches() const {
    std::lock_guard lock(mutex_);
    return switches_;
}

void LeaderboardService::registerEntry(const httplib::Request& q, httplib::Response& r) {
    ++calls_;
    if (switches().failCalls) return reply(r, LeaderboardBoard::resultJson("error", "service switched to errors"));
    const LeaderboardBoard::Reply out = board_->registerEntry(q.params);
    if (out.status != 200) return sendJson(r, out.status, out.json);
    reply(r, out.json);
}

void LeaderboardService::listEntries(const httplib::Request& q, httplib::Response& r) {
    ++calls_;
    if (switches().failCalls) return reply(r, LeaderboardBoard::resultJson("error", "service switched to errors"));
    const LeaderboardBoard::Reply out = board_->listEntries(q.params);
    if (out.status != 200) return sendJson(r, out.status, out.json);
    reply(r, out.json);
}

void LeaderboardService::reply(httplib::Response& r, const std::string& json) {
    const Switches s = switches();
    if (s.delaySeconds > 0) {
        std::unique_lock lock(mutex_);
        ++delayed_;
        stopping_.wait_for(lock, std::chrono::duration<double>(s.delaySeconds), [this] { return isStopping_; });
        --delayed_;
    }
    std::string body = s.body.value_or(json);
    std::string type = s.contentType;
    if (s.charset) {
        body = encoded(body, *s.charset);
        type += "; charset=" + *s.charset;
    }
    r.status = s.status;
    r.set_content(body, type);
}

}  // namespace velmora::test
