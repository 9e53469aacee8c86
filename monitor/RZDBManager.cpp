/*
 * Keeps one shared store of server records in the SQLite file in the documents folder. When it is
 * first used, it copies the bundled file if none exists, checks an existing file for damage and
 * sets a damaged one aside for a fresh copy, then installs a bounded wait for locks. Every
 * statement goes through prepare, which binds arguments and restarts the wait, then through
 * executeUpdate or executeQuery. noteResult records each outcome, and hadError and lastError
 * report only the latest one, so callers read them right after their own call.
 */
#include "monitor/RZDBManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Text.h"

namespace {

// The documents-folder name. The default copied in is the bundle resource of the same name.
constexpr const char* kDatabaseFile = "Velmora.sqlite";
// The columns the statements use, as a query that reads no row.
constexpr const char* kColumnsQuery = "select servername,sectionname,ip,port,sectiondes,serverdes from servers limit 0";
// Short enough that a lock given up is noticed at once.
constexpr std::chrono::milliseconds kLockWaitStep{5};

// Guards creating and resetting the shared store. As a function-local static, it exists before its
// first use.
std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

// Set only by shareDBManager and cleared only by resetShareDBManagerForTesting, which deletes it.
RZDBManager*& instance() {
    static RZDBManager* shared = nullptr;
    return shared;
}

// Called on each wait step when set, letting tests act while a statement waits for a lock.
std::function<void()>& lockWaitHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

// The current row of a query; columns are found by name, as the table declares them.
class RZDBManager::Row {
public:
    // Maps lowercased column names to indexes once per statement. The same Row serves every step.
    // If two names lowercase alike, the first column is kept.
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {
        for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i)
            if (const char* name = sqlite3_column_name(stmt, i)) columns_.emplace(platform::asciiLowercase(name), i);
    }

    // A missing column or SQL NULL reads as a missing text.
    ServerObject::Text textForColumn(const std::string& name) const {
        int i = index(name);
        if (i < 0 || sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        // The length comes from sqlite3_column_bytes, read after the text call, so text containing
        // NUL bytes keeps its full length.
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
    }

    std::int32_t intForColumn(const std::string& name) const {
        int i = index(name);
        // A missing column reads as 0; SQLite also reads SQL NULL as 0.
        return i < 0 ? 0 : sqlite3_column_int(stmt_, i);
    }

private:
    // Returns -1 for an unknown name, which both readers treat as missing.
    int index(const std::string& name) const {
        auto it = columns_.find(platform::asciiLowercase(name));
        return it == columns_.end() ? -1 : it->second;
    }

    sqlite3_stmt* stmt_;
    std::unordered_map<std::string, int> columns_;
};

// The constructor runs under the lock, so the first caller copies and checks the file while others
// wait for it.
RZDBManager& RZDBManager::shareDBManager() {
    std::lock_guard guard(instanceLock());
    if (!instance()) instance() = new RZDBManager();
    return *instance();
}

// Closes the database through the destructor. References taken earlier must not be used
// afterwards.
void RZDBManager::resetShareDBManagerForTesting() {
    std::lock_guard guard(instanceLock());
    delete instance();
    instance() = nullptr;
}

void RZDBManager::setLockWaitHookForTesting(std::function<void()> hook) { lockWaitHook() = std::move(hook); }

// A file copied in just now is not checked. Only an existing file goes through damage().
RZDBManager::RZDBManager() : path_(platform::FileManager::documentPath(kDatabaseFile)) {
    const bool found = platform::FileManager::fileExistsAtPath(path_);
    if (!found) copyDefault();
    open();
    // Checked before any wait is allowed: a lock held by another copy of the program says the
    // file is a database it can use, and start-up does not wait twice for one lock.
    if (found) {
        if (auto why = damage()) setAsideAndStartAfresh(*why);
    }
    // Without this handler, a locked file would fail at once with SQLITE_BUSY.
    if (db_) sqlite3_busy_handler(db_, &RZDBManager::waitForLock, this);
}

// Failure is only logged. The following open then creates an empty database at the path.
void RZDBManager::copyDefault() {
    std::string error;
    auto resource = platform::Bundle::main().pathForResource("Velmora", "sqlite");
    bool copied = resource && platform::FileManager::copyItemAtPath(*resource, path_, &error);
    // Without a resource, copied is already false, and this gives the log a reason.
    if (!resource) error = "no resource Velmora.sqlite in the application's resources";
    if (copied)
        platform::NSLog("创建数据成功%@", path_);
    else
        platform::NSLog("create error : %@", error);
}

// SQLite can return a handle even when opening fails, so the code is read from it before closing.
// No handle means it could not be allocated. With db_ null, every later statement fails in
// prepare.
void RZDBManager::open() {
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) {
        platform::NSLog("open error");
        noteResult(db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM);
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::optional<std::string> RZDBManager::damage() {
    if (!db_) return std::nullopt;
    // SQLite would take an empty file for an empty database and drop a journal beside it unread.
    std::error_code ec;
    // The !ec check keeps a failed size lookup from being taken as an empty file.
    if (std::filesystem::file_size(path_, ec) == 0 && !ec) return "an empty file, without the servers table";
    std::string problem = "ok";
    // quick_check yields "ok" or one row per problem. The callback stops at the first problem and
    // keeps its text.
    executeQuery("pragma quick_check", {}, [&problem](const Row& row) {
        problem = row.textForColumn("quick_check").value_or("");
        return problem == "ok";
    });
    // Runs only after a clean check. Preparing it fails with SQLITE_ERROR when the servers table
    // or a column is missing, and limit 0 means no row is read.
    if (!hadError()) executeQuery(kColumnsQuery, {}, [](const Row&) { return false; });
    // Masking with 0xff reduces an extended result code to its primary code, so every variant of
    // these errors counts.
    switch (lastResultCode_ & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // no such table or column
        return lastError();
    default: break;
    }
    // Other failures, such as SQLITE_BUSY with no wait installed yet, keep the file.
    if (hadError()) {
        platform::DebugConsole::log("Velmora.sqlite could not be checked (" + lastError() + "); used as it is");
        return std::nullopt;
    }
    if (problem == "ok") return std::nullopt;
    // Puts the problem on one line for the log.
    std::replace(problem.begin(), problem.end(), '\n', ' ');
    return "quick check: " + problem;
}

// If the file cannot be set aside, the same file is reopened and used.
void RZDBManager::setAsideAndStartAfresh(const std::string& why) {
    // Closed first: the file goes with no lock of ours on it, and the fresh one is opened anew.
    sqlite3_close(db_);
    db_ = nullptr;
    std::string error;
    // Its journal or WAL goes with it, or SQLite would play it into the fresh copy.
    if (auto aside = platform::setDamagedFileAside(path_, {"-journal", "-wal", "-shm"}, &error)) {
        platform::DebugConsole::log("Velmora.sqlite is damaged; kept as " + *aside + "; starting with a fresh store (" +
                                    why + ")");
        copyDefault();
    } else {
        platform::DebugConsole::log("Velmora.sqlite is damaged (" + why + ") and could not be set aside (" + error +
                                    "); used as it is");
    }
    // Opens the fresh copy, the empty file created when copying failed, or the old file.
    open();
}

// The deadline is set on the first call for a statement, and prepare clears it. Returning 1
// retries the lock, and 0 lets SQLite fail with SQLITE_BUSY. Each sleep is at most kLockWaitStep
// and never passes the deadline. For example, with 3 ms left it sleeps 3 ms, and the next call
// returns 0.
int RZDBManager::waitForLock(void* self, int) {
    auto& store = *static_cast<RZDBManager*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (!store.lockDeadline_) store.lockDeadline_ = now + kLockWait;
    if (now >= *store.lockDeadline_) return 0;
    if (lockWaitHook()) lockWaitHook()();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kLockWaitStep, *store.lockDeadline_ - now));
    return 1;
}

// Closing a null handle does nothing, so a store that never opened is destroyed without error.
RZDBManager::~RZDBManager() { sqlite3_close(db_); }

// Missing texts are stored as NULL. Nothing here checks for duplicates; checkIfExist is a separate
// call.
bool RZDBManager::addServerObj(const ServerObject& server) {
    return executeUpdate(
        "insert into servers (servername,sectionname,ip,port,sectiondes,serverdes) values (?,?,?,?,?,?)",
        {text(server.serverName()), text(server.sectionName()), text(server.serverIP()),
         std::int64_t{server.serverPort()}, text(server.sectionDescription()), text(server.serverDescription())});
}

std::vector<std::shared_ptr<ServerObject>> RZDBManager::getServerObjList() {
    std::vector<std::shared_ptr<ServerObject>> list;
    // Columns are read by name, so their order in the table doesn't matter.
    executeQuery("select * from servers", {}, [&list](const Row& row) {
        auto sectionName = row.textForColumn("sectionname");
        auto serverName = row.textForColumn("servername");
        auto ip = row.textForColumn("ip");
        auto port = row.intForColumn("port");
        auto sectionDescription = row.textForColumn("sectiondes");
        auto serverDescription = row.textForColumn("serverdes");
        auto server = std::make_shared<ServerObject>();
        server->setSectionName(std::move(sectionName));
        server->setServerName(std::move(serverName));
        server->setServerIP(std::move(ip));
        server->setServerPort(port);
        server->setSectionDescription(std::move(sectionDescription));
        server->setServerDescription(std::move(serverDescription));
        list.push_back(std::move(server));
        return true;
    });
    // After an error, the rows read before it stay in the returned list.
    if (hadError()) platform::NSLog("%s:%@", __func__, lastError());
    return list;
}

bool RZDBManager::checkIfExist(const ServerObject& server) {
    bool found = false;
    // Matches on server name only and stops at the first row. A missing name binds NULL, which
    // never compares equal, so the result is false. An error also gives false.
    executeQuery("select * from servers where  servername = ?", {text(server.serverName())}, [&found](const Row&) {
        found = true;
        return false;
    });
    return found;
}

void RZDBManager::emptyData() {
    if (!executeUpdate("delete from servers", {})) platform::NSLog("%s:%@", __func__, lastError());
}

// Returns true even when no row matched.
bool RZDBManager::deleteServerObj(const ServerObject& server) {
    if (executeUpdate("delete from servers where servername = ?", {text(server.serverName())})) return true;
    platform::NSLog("%s:%@", __func__, lastError());
    return false;
}

// Each is a single statement. Pairing begin with commit or rollback is left to the caller.
bool RZDBManager::beginTransaction() { return executeUpdate("begin transaction", {}); }
bool RZDBManager::commitTransaction() { return executeUpdate("commit transaction", {}); }
bool RZDBManager::rollbackTransaction() { return executeUpdate("rollback transaction", {}); }

// A missing text becomes the empty binding, which prepare binds as NULL.
RZDBManager::Binding RZDBManager::text(const ServerObject::Text& value) { return value ? Binding(*value) : Binding(); }

sqlite3_stmt* RZDBManager::prepare(const char* sql, std::initializer_list<Binding> bindings) {
    if (!db_) {
        lastResultCode_ = SQLITE_MISUSE;
        lastErrorMessage_ = "the database is not open";
        return nullptr;
    }
    lockDeadline_.reset();  // each statement, one call of the store, has a wait of its own
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    int index = 1;
    // Placeholders are numbered from 1. Binding stops at the first failure.
    for (auto it = bindings.begin(); rc == SQLITE_OK && it != bindings.end(); ++it, ++index) {
        if (auto text = std::get_if<std::string>(&*it))
            rc = sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else if (auto number = std::get_if<std::int64_t>(&*it))
            rc = sqlite3_bind_int64(stmt, index, *number);
        else
            rc = sqlite3_bind_null(stmt, index);
    }
    if (rc != SQLITE_OK) {
        noteResult(rc);
        // A statement that failed to prepare is null, and finalizing null does nothing.
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

bool RZDBManager::executeUpdate(const char* sql, std::initializer_list<Binding> bindings) {
    sqlite3_stmt* stmt = prepare(sql, bindings);
    if (!stmt) return false;
    int rc = sqlite3_step(stmt);
    // Only the first step is taken. A statement that returns a row counts as done, so such a call
    // still succeeds.
    noteResult(rc == SQLITE_ROW ? SQLITE_DONE : rc);
    sqlite3_finalize(stmt);
    return !hadError();
}

// The callback returns false to stop. After an early stop, the last code noted is SQLITE_ROW.
void RZDBManager::executeQuery(const char* sql, std::initializer_list<Binding> bindings,
                               const std::function<bool(const Row&)>& row) {
    sqlite3_stmt* stmt = prepare(sql, bindings);
    if (!stmt) return;
    Row current(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!row(current)) break;
    }
    noteResult(rc);
    sqlite3_finalize(stmt);
}

void RZDBManager::noteResult(int code) {
    lastResultCode_ = code;
    // Uses the connection's message while a connection exists, and otherwise SQLite's generic text
    // for the code.
    if (hadError()) lastErrorMessage_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
}

// For example, "no such table: servers (code 1)".
std::string RZDBManager::lastError() const {
    return platform::format("%@ (code %d)", lastErrorMessage_, lastResultCode_);
}
