#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

class CurlMultiRunner;
class Timer;

// What came back for one request.
struct HttpReply {
    // The whole reply arrived; false for no connection, a time-out, a broken or too large body.
    bool complete = false;
    // The HTTP status; 0 when no complete reply came.
    long statusCode = 0;
    std::string body;
    std::string contentType;
    // Why no complete reply came ("" when one did): libcurl's text, or why the request was not
    // sent at all.
    std::string error;
};

// The request layer's transport: form-encoded POSTs run side by side over one libcurl multi
// handle on a queue of its own (CurlMultiRunner, which opens libcurl there), however many are in
// flight; each result is handed to the main run loop. Each request is one CurlTransfer: http and
// https only, a 3xx reply is the answer (never followed), the body capped at kMaximumBodySize,
// the time limit of timeout(). A request whose restrictions libcurl refuses is not sent: it fails
// (status 0) and the console says why.
//
// How many run at once. Per host (scheme, name and port) at most kConnectionsPerHost (6)
// transfers run that started less than kStalledAfter (2) seconds ago: a burst reaches a host six
// at a time, so a small local service's listen backlog does not overflow. A transfer still
// running after 2 seconds is taken for stalled and no longer holds back the requests behind it.
// At most kMaximumConnections (64) transfers run in all, stalled or not. Requests beyond these
// limits wait in the order they were posted. So requests that hang at a host hold a later one
// back for 2 seconds at most (while fewer than 64 hang): once the host answers again, a request
// is sent at once, or as soon as the hung transfers before it are 2 seconds old. The time limit
// counts from the post, waiting included; a request whose time runs out while it waits fails
// without being sent.
//
// These limits are decided on the main thread by the run loop's clock, so a test's manual clock
// drives them. Once a transfer is sent, libcurl's own time limit runs in real time.
class HttpClient {
public:
    static constexpr double kTimeout = 60.0;
    // Larger replies fail the transfer rather than fill memory.
    static constexpr std::size_t kMaximumBodySize = std::size_t(16) * 1024 * 1024;
    static constexpr int kConnectionsPerHost = 6;
    static constexpr double kStalledAfter = 2.0;
    static constexpr int kMaximumConnections = 64;

    static HttpClient& shared();

    // The process-wide base URL that request paths are appended to.
    void setBaseUrl(std::string url);
    std::string baseUrl() const;

    // Sends `formBody` as a POST to `url`; `done` runs once on the main thread with the result
    // (incomplete when libcurl cannot be loaded or will not restrict the transfer; the console
    // names why). Main thread only.
    void post(const std::string& url, std::string formBody, std::function<void(HttpReply)> done);

    // "k1=v1&k2=v2" with keys and values percent-escaped as UTF-8; "" when libcurl cannot be
    // loaded (a post then fails in any case). The first call opens libcurl: keep it off the main
    // thread.
    static std::string formEncode(const std::map<std::string, std::string>& arguments);

    // Seconds a transfer may take: 60, or less when the "HTTPRequestTimeout" setting (for
    // tests) asks for less.
    static double timeout();

    // Tests: forgets the requests waiting and running (their callbacks never run), as the run
    // loop forgets its timers and blocks between tests. Main thread.
    void resetForTesting();

private:
    struct Waiting {
        std::uint64_t id;
        std::string url;
        std::string host;
        std::string body;
        double deadline;  // on the run loop's clock
    };
    struct Running {
        std::string host;
        double startedAt;  // on the run loop's clock
    };

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    // Starts the waiting requests that the limits let through, oldest first; fails those whose
    // time ran out while they waited; sets the timer for the next moment that may change this.
    void admit();
    void scheduleAdmission(double now);
    // On the main thread. `notSent`: the request never went out; the console gets the reply's
    // error first.
    void finished(std::uint64_t id, HttpReply reply, bool notSent);

    mutable std::mutex mutex_;
    std::string baseUrl_;
    std::unique_ptr<CurlMultiRunner> runner_;

    // Main thread only.
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, std::function<void(HttpReply)>> callbacks_;
    std::deque<Waiting> waiting_;
    std::unordered_map<std::uint64_t, Running> running_;
    std::shared_ptr<Timer> admission_;
};

}  // namespace platform
