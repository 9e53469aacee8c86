#include "tests/support/LeaderboardService.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/crypto/MD5.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"

namespace velmora::test {

namespace {

constexpr int kListLength = 100;

std::string md5Hex(const std::string& text) {
    // Without a digest no token matches.
    auto digest = platform::md5Digest(text);
    std::string out;
    if (digest)
        for (auto byte : *digest) out += platform::format("%02X", byte);
    return out;
}

bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string resultJson(const std::string& result, const std::string& message) {
    return nlohmann::json{{"result", result}, {"txt_msg", message}}.dump();
}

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

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("leaderboard database: " + message);
    }
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

LeaderboardService::LeaderboardService(Options options) : options_(std::move(options)) {
    const std::string& salt = options_.salt;
    if (salt.size() != 13 || !std::all_of(salt.begin(), salt.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        throw std::runtime_error("the leaderboard salt must be 13 lower-case letters");
    if (sqlite3_open(options_.databasePath.c_str(), &db_) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + options_.databasePath + ": " + message);
    }
    sqlite3_busy_timeout(db_, 2000);
    // A local stand-in: commits need not wait for the disk, which would make every upload slow.
    execute(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    execute(db_,
            "CREATE TABLE IF NOT EXISTS entries (server TEXT NOT NULL, nick TEXT NOT NULL, score INTEGER NOT NULL, "
            "level INTEGER NOT NULL, createtime TEXT NOT NULL, updatetime TEXT NOT NULL, PRIMARY KEY (server, nick))");

    // A client that hangs up mid-reply must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string base = kBasePath;
    server_.Post(base + "user/register.json", [this](const auto& q, auto& r) { registerEntry(q, r); });
    server_.Post(base + "user/list.json", [this](const auto& q, auto& r) { listEntries(q, r); });
    if (!options_.catalogueFile.empty() && !options_.cataloguePath.empty()) {
        server_.Get(options_.cataloguePath, [this](const httplib::Request&, httplib::Response& r) {
            std::ifstream in(options_.catalogueFile, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (in)
                r.set_content(bytes.str(), "text/plain; charset=utf-8");
            else
                r.status = 404;
        });
    }
    port_ = options_.port > 0 ? (server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1)
                              : server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        sqlite3_close(db_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
}

LeaderboardService::~LeaderboardService() {
    {
        std::lock_guard lock(mutex_);
        isStopping_ = true;
    }
    stopping_.notify_all();
    server_.stop();
    thread_.join();
    sqlite3_close(db_);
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

bool LeaderboardService::tokenMatches(const std::string& values, const std::string& token) const {
    return token == md5Hex(values + options_.salt);
}

void LeaderboardService::registerEntry(const httplib::Request& q, httplib::Response& r) {
    ++calls_;
    const std::string server = q.get_param_value("server"), nick = q.get_param_value("nick");
    const std::string score = q.get_param_value("score"), level = q.get_param_value("level");
    if (switches().failCalls) return reply(r, resultJson("error", "service switched to errors"));
    if (!tokenMatches(score + level, q.get_param_value("token"))) return reply(r, resultJson("fail", "bad token"));
    if (server.empty() || nick.empty()) return reply(r, resultJson("fail", "server and nick are required"));
    if (!isWholeNumber(score) || !isWholeNumber(level))
        return reply(r, resultJson("fail", "score and level are whole numbers"));

    const std::string now = nowText();
    {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* statement = nullptr;
        // Only a better score replaces the stored entry.
        sqlite3_prepare_v2(db_,
                           "INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (server, nick) DO UPDATE "
                           "SET score = excluded.score, level = excluded.level, updatetime = excluded.updatetime "
                           "WHERE excluded.score > entries.score",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, server.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, nick.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 3, std::stoll(score));
        sqlite3_bind_int64(statement, 4, std::stoll(level));
        sqlite3_bind_text(statement, 5, now.c_str(), -1, SQLITE_TRANSIENT);
        const int done = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (done != SQLITE_DONE) return reply(r, resultJson("error", "not stored"));
    }
    reply(r, resultJson("ok", "已记录"));
}

void LeaderboardService::listEntries(const httplib::Request& q, httplib::Response& r) {
    ++calls_;
    const std::string sec = q.get_param_value("sec");
    if (switches().failCalls) return reply(r, resultJson("error", "service switched to errors"));
    if (sec.empty() || !tokenMatches(sec, q.get_param_value("token"))) return reply(r, resultJson("fail", "bad token"));

    auto list = nlohmann::json::array();
    {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT server, nick, score, level, createtime, updatetime FROM entries "
                           "ORDER BY score DESC, updatetime ASC LIMIT ?1",
                           -1, &statement, nullptr);
        sqlite3_bind_int(statement, 1, kListLength);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            list.push_back({{"server", columnText(statement, 0)},
                            {"nick", columnText(statement, 1)},
                            {"score", std::to_string(sqlite3_column_int64(statement, 2))},
                            {"level", sqlite3_column_int64(statement, 3)},
                            {"createtime", columnText(statement, 4)},
                            {"updatetime", columnText(statement, 5)}});
        }
        sqlite3_finalize(statement);
    }
    reply(r, nlohmann::json{{"list", std::move(list)}}.dump());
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
