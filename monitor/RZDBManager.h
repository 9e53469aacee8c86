#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "monitor/ServerObject.h"

struct sqlite3;
struct sqlite3_stmt;

// The monitored servers, kept in the SQLite file "Velmora.sqlite" in the documents folder.
// One process-wide store, opened once and kept open; used on the main thread.
//
// A file found at open that SQLite calls no database or corrupt, that is empty, or that lacks
// the servers table with the columns used here, is damaged: it is renamed aside (with its journal and WAL)
// to Velmora.damaged-YYYYMMDD-HHMMSS.sqlite and a copy of the default takes its place. A file
// that is only locked or unreadable is used as it is. A statement waits up to kLockWait for
// another connection's lock before it fails.
class RZDBManager {
public:
    static constexpr std::chrono::milliseconds kLockWait{250};

    static RZDBManager& shareDBManager();
    // Tests: forget the process-wide store (closing its connection) so that the next
    // shareDBManager() opens one for the current home folder. Earlier references dangle.
    static void resetShareDBManagerForTesting();
    // Tests: called each time a statement waits for another connection's lock, before the pause.
    // None to stop.
    static void setLockWaitHookForTesting(std::function<void()> hook);

    // Opens the store of the current documents folder, copying the default database there
    // first when the file is missing, and setting a damaged one aside. Tests may make their own;
    // the application uses the shared one.
    RZDBManager();
    ~RZDBManager();
    RZDBManager(const RZDBManager&) = delete;
    RZDBManager& operator=(const RZDBManager&) = delete;

    // The open connection, or null when opening failed.
    sqlite3* db() const { return db_; }

    bool addServerObj(const ServerObject& server);
    std::vector<std::shared_ptr<ServerObject>> getServerObjList();
    bool checkIfExist(const ServerObject& server);
    void emptyData();
    bool deleteServerObj(const ServerObject& server);

    // Lets a caller make a series of the calls above one change on disk.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    // The last statement failed: a result code from 1 to 99 (100 and 101, a row and done, are
    // not errors).
    bool hadError() const { return lastResultCode_ >= 1 && lastResultCode_ <= 99; }

private:
    using Binding = std::variant<std::monostate, std::string, std::int64_t>;
    class Row;

    void copyDefault();
    void open();
    // Why the open file cannot serve as the store; none when it can, or when that cannot be told
    // (locked, unreadable).
    std::optional<std::string> damage();
    void setAsideAndStartAfresh(const std::string& why);
    static int waitForLock(void* self, int attempts);

    // A missing text is bound as SQL NULL.
    static Binding text(const ServerObject::Text& value);

    // The statement with its "?" bound in order; false when the connection reports an error.
    bool executeUpdate(const char* sql, std::initializer_list<Binding> bindings);
    // Calls `row` for each result row while it returns true.
    void executeQuery(const char* sql, std::initializer_list<Binding> bindings,
                      const std::function<bool(const Row&)>& row);
    sqlite3_stmt* prepare(const char* sql, std::initializer_list<Binding> bindings);
    void noteResult(int code);
    std::string lastError() const;

    std::string path_;
    sqlite3* db_ = nullptr;
    // When the current statement stops waiting for a lock; set at its first wait.
    std::optional<std::chrono::steady_clock::time_point> lockDeadline_;
    int lastResultCode_ = 0;
    std::string lastErrorMessage_;
};
