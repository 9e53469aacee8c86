/*
 * Implements the leaderboard's two calls over one SQLite table guarded by a mutex. A call first
 * reads its named parameters, refusing duplicates and text that is not clean UTF-8. It then checks
 * an MD5 token over the values plus the salt, and either upserts one row keeping the higher score
 * or lists the top rows. Replies are compact JSON in which invalid UTF-8 is replaced rather than
 * thrown on. The constructor opens the database and creates the table; the destructor closes it.
 */
#include "tests/support/LeaderboardBoard.h"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "platform/crypto/MD5.h"
#include "platform/foundation/Format.h"

namespace velmora::test {

namespace {

// The 18-digit cap keeps std::stoll from overflowing, since 999999999999999999 is below 2^63−1.
// Signs and empty text are refused, while "007" is accepted and stored as 7.
bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The fixed-width "YYYY-MM-DD HH:MM:SS" local time sorts as text in time order, which top() relies
// on for its tie-break. Its 19 characters fit the buffer.
std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// SQLite allocates the error message, so it is copied before being freed, and then thrown.
void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("leaderboard database: " + message);
    }
}

// The column's bytes, all of them (a NUL inside does not end them).
std::string columnBytes(sqlite3_stmt* statement, int column) {
    // Reading the column as a blob keeps embedded NULs. The byte count is taken after the pointer,
    // as SQLite requires, and NULL or empty columns become "".
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return text && size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

void bindBytes(sqlite3_stmt* statement, int index, const std::string& bytes) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the statement.
    sqlite3_bind_text(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// The one value of `key`; none when it is missing. `twice` is set when the request gives it more
// than once, which no client does and no reading of it would make right.
std::optional<std::string> single(const httplib::Params& params, const std::string& key, bool& twice) {
    // Params is a multimap, so equal_range yields every value given for `key`.
    auto [first, last] = params.equal_range(key);
    if (first == last) return std::nullopt;
    if (std::next(first) != last) twice = true;
    return first->second;
}

// The fields of a call, each checked as text; a refusal for the first that is not.
struct Fields {
    // There is one entry per requested key, in the order of the keys, and nullopt marks a missing
    // key. The list is left incomplete once `refused` is set.
    std::vector<std::optional<std::string>> values;
    std::optional<LeaderboardBoard::Reply> refused;
};

Fields readFields(const httplib::Params& params, std::initializer_list<const char*> keys) {
    Fields out;
    for (const char* key : keys) {
        bool twice = false;
        auto value = single(params, key, twice);
        // Keys are checked in order, and the first problem wins. A duplicated "server" is refused
        // as duplicate_field even if "nick" is also invalid text.
        if (twice) {
            out.refused =
                LeaderboardBoard::refusal("duplicate_field", platform::format("%s is given more than once", key));
            return out;
        }
        // A missing field passes here; the callers read it as "".
        if (value) {
            if (auto problem = LeaderboardBoard::textProblem(*value)) {
                out.refused = LeaderboardBoard::refusal("invalid_text", std::string(key) + " " + *problem);
                return out;
            }
        }
        out.values.push_back(std::move(value));
    }
    return out;
}

}  // namespace

LeaderboardBoard::LeaderboardBoard(const std::string& databasePath, std::string salt) : salt_(std::move(salt)) {
    // A failed open can still leave a handle, which must be closed. A null handle only comes from
    // a failed allocation.
    if (sqlite3_open(databasePath.c_str(), &db_) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + databasePath + ": " + message);
    }
    try {
        // A connection that finds the database locked retries for up to 2000 ms before reporting
        // busy.
        sqlite3_busy_timeout(db_, 2000);
        // A local stand-in: commits need not wait for the disk, which would make every upload slow.
        execute(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
        // Server and nick compare with BINARY, byte for byte over their whole length.
        execute(db_,
                "CREATE TABLE IF NOT EXISTS entries (server TEXT NOT NULL, nick TEXT NOT NULL, score INTEGER NOT "
                "NULL, level INTEGER NOT NULL, createtime TEXT NOT NULL, updatetime TEXT NOT NULL, PRIMARY KEY "
                "(server, nick))");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

LeaderboardBoard::~LeaderboardBoard() { sqlite3_close(db_); }

// Each digest byte becomes two upper-case hex digits, so 16 bytes give 32 characters.
std::string LeaderboardBoard::md5Hex(const std::string& text) {
    // Without a digest no token matches.
    auto digest = platform::md5Digest(text);
    std::string out;
    if (digest)
        for (auto byte : *digest) out += platform::format("%02X", byte);
    return out;
}

bool LeaderboardBoard::tokenMatches(const std::string& values, const std::string& token) const {
    // The values and the salt are joined with no separator: score "12" and level "3" are hashed as
    // "123" followed by the salt. An empty digest matches no token, not even an empty one.
    const std::string expected = md5Hex(values + salt_);
    return !expected.empty() && token == expected;
}

// This is a hand-written UTF-8 decoder. Lead bytes C0, C1 and F5–FF are refused outright, as are
// stray continuation bytes.
std::optional<std::string> LeaderboardBoard::textProblem(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool control = false, nul = false;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            code = c & 0x1Fu;
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            code = c & 0x0Fu;
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            code = c & 0x07u;
            length = 4;
        } else {
            return "is not valid UTF-8";  // a continuation byte, an overlong lead or beyond U+10FFFF
        }
        // A multi-byte sequence cut off by the end of the text is refused.
        if (length > n - i) return "is not valid UTF-8";
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0u) != 0x80u) return "is not valid UTF-8";
            // For example, E2 82 AC builds 0x2, then 0x82, then 0x20AC.
            code = (code << 6) | (s[i + k] & 0x3Fu);
        }
        // Overlong forms, UTF-16 surrogates and what lies beyond U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return "is not valid UTF-8";
        // Scanning goes on after a control character, so invalid UTF-8 later in the text is what
        // gets reported. "\x01\xFF" reports invalid UTF-8, and "a\x01\0" reports the NUL ahead of
        // the other control character.
        nul = nul || code == 0;
        // This covers C0 (tab and newline included), DEL, and C1 from 0x80 to 0x9F.
        control = control || code < 0x20 || (code >= 0x7F && code <= 0x9F);
        i += length;
    }
    if (nul) return std::string("contains a NUL character");
    if (control) return std::string("contains a control character");
    return std::nullopt;
}

std::string LeaderboardBoard::resultJson(const std::string& result, const std::string& message) {
    // An indent of -1 gives compact JSON. The replace handler writes U+FFFD where nlohmann would
    // otherwise throw on invalid UTF-8.
    return nlohmann::json{{"result", result}, {"txt_msg", message}}.dump(-1, ' ', false,
                                                                         nlohmann::json::error_handler_t::replace);
}

LeaderboardBoard::Reply LeaderboardBoard::refusal(const std::string& code, const std::string& message) {
    nlohmann::json body{{"result", "fail"}, {"txt_msg", message}, {"error_code", code}, {"error", message}};
    // The message appears twice in the body, under "txt_msg" and under "error".
    return {400, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string LeaderboardBoard::listJson(const std::vector<Entry>& entries) {
    auto list = nlohmann::json::array();
    for (const auto& e : entries) {
        // Score is sent as a string, while level stays a JSON number.
        list.push_back({{"server", e.server},
                        {"nick", e.nick},
                        {"score", std::to_string(e.score)},
                        {"level", e.level},
                        {"createtime", e.createtime},
                        {"updatetime", e.updatetime}});
    }
    // The last line of defence: a row that is somehow not UTF-8 (written before the service
    // checked, or by hand) must not turn every list into an error.
    return nlohmann::json{{"list", std::move(list)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LeaderboardBoard::Reply LeaderboardBoard::registerEntry(const httplib::Params& params) {
    // The order of these keys fixes the indexes 0 to 4 used below.
    Fields fields = readFields(params, {"server", "nick", "score", "level", "token"});
    if (fields.refused) return *fields.refused;
    const std::string server = fields.values[0].value_or(""), nick = fields.values[1].value_or("");
    const std::string score = fields.values[2].value_or(""), level = fields.values[3].value_or("");
    // The token is checked first, on the raw text as sent. With "0012" as the score, it is "0012"
    // that gets hashed.
    if (!tokenMatches(score + level, fields.values[4].value_or(""))) return {200, resultJson("fail", "bad token")};
    if (server.empty() || nick.empty()) return {200, resultJson("fail", "server and nick are required")};
    if (!isWholeNumber(score) || !isWholeNumber(level))
        return {200, resultJson("fail", "score and level are whole numbers")};

    const std::string now = nowText();
    // Both times are set to now, but on a conflict the upsert changes only updatetime, so
    // createtime keeps the first insert's value.
    if (!record({server, nick, std::stoll(score), std::stoll(level), now, now}))
        return {200, resultJson("error", "not stored")};
    return {200, resultJson("ok", "已记录")};
}

LeaderboardBoard::Reply LeaderboardBoard::listEntries(const httplib::Params& params) {
    Fields fields = readFields(params, {"sec", "token"});
    if (fields.refused) return *fields.refused;
    const std::string sec = fields.values[0].value_or("");
    // An empty `sec` is refused even when its token would match.
    if (sec.empty() || !tokenMatches(sec, fields.values[1].value_or(""))) return {200, resultJson("fail", "bad token")};
    return {200, listJson(top())};
}

bool LeaderboardBoard::record(const Entry& entry) {
    // One connection serves every thread, and this lock serialises its use.
    std::lock_guard lock(mutex_);
    sqlite3_stmt* statement = nullptr;
    // Only a better score replaces the stored entry.
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (server, nick) DO UPDATE "
                           "SET score = excluded.score, level = excluded.level, updatetime = excluded.updatetime "
                           "WHERE excluded.score > entries.score",
                           -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bindBytes(statement, 1, entry.server);
    bindBytes(statement, 2, entry.nick);
    sqlite3_bind_int64(statement, 3, entry.score);
    sqlite3_bind_int64(statement, 4, entry.level);
    bindBytes(statement, 5, entry.createtime);
    bindBytes(statement, 6, entry.updatetime);
    const int done = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return done == SQLITE_DONE;
}

std::vector<LeaderboardBoard::Entry> LeaderboardBoard::top(int limit) {
    std::vector<Entry> out;
    std::lock_guard lock(mutex_);
    sqlite3_stmt* statement = nullptr;
    // A failed prepare returns the same empty list as an empty board.
    if (sqlite3_prepare_v2(db_,
                           "SELECT server, nick, score, level, createtime, updatetime FROM entries "
                           "ORDER BY score DESC, updatetime ASC LIMIT ?1",
                           -1, &statement, nullptr) != SQLITE_OK)
        return out;
    sqlite3_bind_int(statement, 1, limit);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        out.push_back({columnBytes(statement, 0), columnBytes(statement, 1), sqlite3_column_int64(statement, 2),
                       sqlite3_column_int64(statement, 3), columnBytes(statement, 4), columnBytes(statement, 5)});
    }
    sqlite3_finalize(statement);
    return out;
}

void LeaderboardBoard::clear() {
    std::lock_guard lock(mutex_);
    // Any failure throws std::runtime_error from execute.
    execute(db_, "DELETE FROM entries");
}

}  // namespace velmora::test
