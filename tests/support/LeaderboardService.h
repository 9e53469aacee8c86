#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/LeaderboardBoard.h"

namespace velmora::test {

// The leaderboard service on 127.0.0.1, speaking the client's wire format under
// "/korvethboard/": "user/register.json" keeps the best score per server and nick in SQLite,
// "user/list.json" answers the entries in score order. Both check the token with the shared
// salt. It also serves the server catalogue for the catalogue download. Runs in tests and by
// hand (scripts/leaderboard-service).
//
// It holds against bad input: text fields must be valid UTF-8 without control characters (a 400
// with an error body otherwise, see LeaderboardBoard); a body larger than kMaximumBody, or one
// whose length is not declared, is refused from its headers before any of it is read; a request
// must arrive whole within Options::requestSeconds and may be at most kMaximumHead +
// kMaximumBody bytes; one request per connection, which waits for its request without a
// worker (see RequestGate) and then takes one of kWorkers, so clients that send slowly hold
// up no one.
class LeaderboardService {
public:
    static constexpr int kDefaultPort = 8080;
    static constexpr const char* kBasePath = "/korvethboard/";
    // A form of five short fields is a few hundred bytes; cpp-httplib parses form bodies of at
    // most 8 KB, so a larger bound would only be a promise the service cannot keep.
    static constexpr std::size_t kMaximumBody = std::size_t{8} * 1024;
    // Request line and headers together.
    static constexpr std::size_t kMaximumHead = std::size_t{16} * 1024;
    static constexpr int kWorkers = 128;

    struct Options {
        int port = 0;  // 0: any free port
        std::string databasePath;
        std::string salt;
        // Served by GET at `cataloguePath` when both are set.
        std::string catalogueFile;
        std::string cataloguePath;
        // A connection that has not delivered its whole request by then is closed.
        double requestSeconds = 5;
        // A reply that the client does not take within this long is dropped.
        double writeSeconds = 5;
    };

    // Switches that change every reply of the two calls, for tests of the client.
    struct Switches {
        int status = 200;
        std::string contentType = "application/json";
        // Declared in the Content-Type and used to encode the body.
        std::optional<std::string> charset = std::nullopt;
        double delaySeconds = 0;
        // Sent instead of the real reply.
        std::optional<std::string> body = std::nullopt;
        // Every call answers a "result" of "error" and stores nothing.
        bool failCalls = false;
    };

    // Throws std::runtime_error when the salt is not 13 lower-case letters, the database
    // cannot be opened or the port cannot be bound.
    explicit LeaderboardService(Options options);
    ~LeaderboardService();
    LeaderboardService(const LeaderboardService&) = delete;
    LeaderboardService& operator=(const LeaderboardService&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/korvethboard/"
    std::string baseUrl() const;
    void setSwitches(Switches switches);
    // Calls of the two paths answered so far.
    int callsAnswered() const { return calls_; }
    // Replies held back by `delaySeconds` right now.
    int repliesDelayed() const { return delayed_; }

    // Options for tests: the salt of the shipped settings, a database under `folder`, any port.
    static Options testOptions(const std::string& folder);

    class GuardedServer;

private:
    void registerEntry(const httplib::Request& request, httplib::Response& response);
    void listEntries(const httplib::Request& request, httplib::Response& response);
    // Applies the switches and sends `json`.
    void reply(httplib::Response& response, const std::string& json);
    Switches switches() const;

    Options options_;
    std::unique_ptr<LeaderboardBoard> board_;
    std::unique_ptr<GuardedServer> server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;  // the switches
    Switches switches_;
    std::condition_variable stopping_;
    bool isStopping_ = false;
    std::atomic<int> calls_{0};
    std::atomic<int> delayed_{0};
};

}  // namespace velmora::test
