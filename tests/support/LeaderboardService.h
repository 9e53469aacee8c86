#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace velmora::test {

// The leaderboard service on 127.0.0.1, speaking the client's wire format under
// "/korvethboard/": "user/register.json" keeps the best score per server and nick in SQLite,
// "user/list.json" answers the entries in score order. Both check the token with the shared
// salt. It also serves the server catalogue for the catalogue download. Runs in tests and by
// hand (scripts/leaderboard-service).
class LeaderboardService {
public:
    static constexpr int kDefaultPort = 8080;
    static constexpr const char* kBasePath = "/korvethboard/";

    struct Options {
        int port = 0;  // 0: any free port
        std::string databasePath;
        std::string salt;
        // Served by GET at `cataloguePath` when both are set.
        std::string catalogueFile;
        std::string cataloguePath;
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

private:
    void registerEntry(const httplib::Request& request, httplib::Response& response);
    void listEntries(const httplib::Request& request, httplib::Response& response);
    // Applies the switches and sends `json`; false when the call should do nothing more.
    void reply(httplib::Response& response, const std::string& json);
    Switches switches() const;
    bool tokenMatches(const std::string& values, const std::string& token) const;

    Options options_;
    sqlite3* db_ = nullptr;
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;  // the database and the switches
    Switches switches_;
    std::condition_variable stopping_;
    bool isStopping_ = false;
    std::atomic<int> calls_{0};
    std::atomic<int> delayed_{0};
};

}  // namespace velmora::test
