#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velmora::test {

// The leaderboard service's two calls without the socket: what a request's parameters (the
// query and the form body, decoded) make of the board, and the reply. The service
// (LeaderboardService) puts HTTP around it; the fuzz target `fuzz_service_request` calls it
// directly.
//
// Text fields are taken only as valid UTF-8 without control characters (C0, DEL, C1; NUL
// among them): anything else is a 400 with an error body. Rows are keyed by the exact bytes of
// server and nick, and the list always serialises (text that is somehow not UTF-8 is replaced,
// never thrown on).
class LeaderboardBoard {
public:
    // One leaderboard row.
    struct Entry {
        std::string server;
        std::string nick;
        std::int64_t score = 0;
        std::int64_t level = 0;
        std::string createtime;
        std::string updatetime;
    };

    // An HTTP status and a JSON body. 200 answers carry {"result", "txt_msg"} or {"list"};
    // a 400 carries {"result": "fail", "txt_msg", "error_code", "error"}.
    struct Reply {
        int status = 200;
        std::string json;
    };

    static constexpr int kListLength = 100;

    // Opens (creating when needed) the database at `databasePath` (":memory:" for none on
    // disk). Throws std::runtime_error when it cannot be opened.
    LeaderboardBoard(const std::string& databasePath, std::string salt);
    ~LeaderboardBoard();
    LeaderboardBoard(const LeaderboardBoard&) = delete;
    LeaderboardBoard& operator=(const LeaderboardBoard&) = delete;

    // "user/register.json": server, nick, score, level, token (MD5 of score, level and salt).
    Reply registerEntry(const httplib::Params& params);
    // "user/list.json": sec, token (MD5 of sec and salt).
    Reply listEntries(const httplib::Params& params);

    // The store underneath. record() keeps the better score of (server, nick), compared byte for
    // byte; false when the database refused the row.
    bool record(const Entry& entry);
    std::vector<Entry> top(int limit = kListLength);
    // Empties the board (the fuzz target keeps its memory bounded with it).
    void clear();

    // Why `text` cannot be a text field ("not valid UTF-8", "contains a control character"),
    // or none when it can.
    static std::optional<std::string> textProblem(std::string_view text);
    // {"list": [...]} of `entries`; text that is not UTF-8 comes out with U+FFFD in its place.
    static std::string listJson(const std::vector<Entry>& entries);
    // {"result": result, "txt_msg": message}.
    static std::string resultJson(const std::string& result, const std::string& message);
    // The 400 reply for a request the service cannot take.
    static Reply refusal(const std::string& code, const std::string& message);
    // 32 upper-case hexadecimal digits of the MD5 of `text`; "" without a digest.
    static std::string md5Hex(const std::string& text);

private:
    bool tokenMatches(const std::string& values, const std::string& token) const;

    sqlite3* db_ = nullptr;
    std::string salt_;
    std::mutex mutex_;  // the database
};

}  // namespace velmora::test
