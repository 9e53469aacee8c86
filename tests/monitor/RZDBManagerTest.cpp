/*
 * Tests for the SQLite-backed RZDBManager. They cover the first copy of the default database,
 * field-by-field round trips, existence by name, transactional replacement, bound parameters and
 * quiet failure when no usable file exists. They also check that a damaged file is set aside by
 * rename and replaced with a fresh one, while locked or unreadable files are kept as they are.
 * Fixture helpers locate the store under documents(), predict the set-aside names from the manual
 * clock, and build raw database bytes. Most checks read the captured debug log through logged() or
 * DebugConsole::captured().
 */
#include "monitor/RZDBManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/VelmoraTest.h"

namespace {

// Every field is set and the IP is fixed, so only the name, section and port vary between records.
std::shared_ptr<ServerObject> record(const std::string& name, const std::string& section = "白虎区", int port = 8002) {
    auto s = std::make_shared<ServerObject>();
    s->setSectionName(section);
    s->setServerName(name);
    s->setServerIP("127.0.0.6");
    s->setServerPort(port);
    s->setSectionDescription("网通一线");
    s->setServerDescription("火爆");
    return s;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<ServerObject>>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    // An unset name shows as "<missing>", so a comparison fails with a readable value rather than
    // throwing.
    for (const auto& s : list) out.push_back(s->serverName().value_or("<missing>"));
    return out;
}

// How the main screen stores a new selection, as one change.
void replaceAll(RZDBManager& store, const std::vector<std::shared_ptr<ServerObject>>& list) {
    // Inside the transaction, checkIfExist sees rows added earlier in the same transaction, so a
    // repeated name is skipped: {a, b, a} stores a and b, as the selection test below shows.
    ASSERT_TRUE(store.beginTransaction());
    store.emptyData();
    for (const auto& s : list)
        if (!store.checkIfExist(*s)) store.addServerObj(*s);
    ASSERT_TRUE(store.commitTransaction());
}

class RZDBManagerTest : public velmora::test::VelmoraTest {
protected:
    std::string databasePath() const { return documents() + "/Velmora.sqlite"; }
    // A resource folder without the default database.
    std::string emptyFolder() const {
        // Pointed to by VELMORA_RESOURCES, this folder makes copying the default database fail.
        std::filesystem::create_directories(home() + "/no-resources");
        return home() + "/no-resources";
    }
    // The name the n-th damaged store set aside within the current second takes.
    std::string asideName(int n) const {
        // The name is built from localDateNow() and gets a counter only from the second name on:
        // n=1 gives Velmora.damaged-<date>.sqlite, and n=3 gives Velmora.damaged-<date>-3.sqlite.
        // The date only matches the store's choice under the manual clock.
        return documents() + "/Velmora.damaged-" + velmora::test::localDateNow() +
               (n > 1 ? "-" + std::to_string(n) : std::string()) + ".sqlite";
    }
    // Lists only top-level names in documents() that contain ".damaged-", so set-aside journals
    // and WAL files are counted too.
    std::vector<std::string> setAside() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(documents()))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }
    static std::string contents(const std::string& path) {
        // Reads at most 1 << 20 bytes (1 MiB). A missing or unreadable file yields "<unreadable>",
        // which differs from any expected content, including the empty one.
        return platform::FileManager::contentsAtPath(path, 1 << 20).value_or("<unreadable>");
    }
    // The bytes of a database made by these statements.
    std::string databaseBytes(const char* sql) const {
        // The scratch file lives in home(), not documents(), and is removed after reading, so it
        // can never be taken for the store.
        const std::string scratch = home() + "/scratch.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(scratch.c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        std::string bytes = contents(scratch);
        std::filesystem::remove(scratch);
        return bytes;
    }
    // The bytes of a store as the program leaves it, holding three servers.
    std::string realStoreBytes() const {
        {
            // The inner scope destroys the store before its file is read, and the file is then
            // removed so the test starts with no store on disk.
            RZDBManager store;
            for (const char* name : {"天山雪", "洞庭秋", "剑门关"}) EXPECT_TRUE(store.addServerObj(*record(name)));
        }
        std::string bytes = contents(databasePath());
        std::filesystem::remove(databasePath());
        return bytes;
    }
    static bool columnIsNull(RZDBManager& store, const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        // A length of -1 reads the SQL up to its terminating NUL. The result is true only when a
        // row exists and its first column is NULL; a query with no rows gives false.
        sqlite3_prepare_v2(store.db(), sql, -1, &stmt, nullptr);
        bool isNull = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_NULL;
        sqlite3_finalize(stmt);
        return isNull;
    }
};

TEST_F(RZDBManagerTest, FirstUseCopiesTheDefaultAndARestartKeepsTheFile) {
    {
        RZDBManager store;
        EXPECT_TRUE(logged("创建数据成功" + databasePath()));
        EXPECT_TRUE(store.getServerObjList().empty());
        EXPECT_TRUE(store.addServerObj(*record("大漠孤烟")));
        EXPECT_TRUE(store.addServerObj(*record("风陵渡")));
    }
    // Capture restarts here, so only lines written by the second construction are checked: an
    // existing file is neither copied nor logged.
    platform::DebugConsole::startCapture();
    RZDBManager restarted;
    EXPECT_TRUE(platform::DebugConsole::captured().empty()) << "nothing copied, nothing logged";
    EXPECT_EQ(names(restarted.getServerObjList()), (std::vector<std::string>{"大漠孤烟", "风陵渡"}));
}

// 65616 is above 65535, so a port cut to 16 bits would come back as 80; the expectation shows the
// full integer is stored.
TEST_F(RZDBManagerTest, RecordsComeBackFieldByFieldAndClosed) {
    RZDBManager store;
    auto s = record("长河落日", "白虎区", 65616);
    s->setSectionDescription(std::nullopt);
    s->setIsOpen(true);
    ASSERT_TRUE(store.addServerObj(*s));
    // A section description with no value is written as SQL NULL, not as an empty string, and
    // comes back with no value.
    EXPECT_TRUE(columnIsNull(store, "select sectiondes from servers"));

    auto list = store.getServerObjList();
    ASSERT_EQ(list.size(), 1u);
    const ServerObject& back = *list[0];
    EXPECT_EQ(back.sectionName(), "白虎区");
    EXPECT_EQ(back.serverName(), "长河落日");
    EXPECT_EQ(back.serverIP(), "127.0.0.6");
    EXPECT_EQ(back.serverPort(), 65616);
    EXPECT_FALSE(back.sectionDescription().has_value());
    EXPECT_EQ(back.serverDescription(), "火爆");
    // isOpen is not persisted: the record was saved open and reads back closed, as a separate
    // object from the one added.
    EXPECT_FALSE(back.isOpen());
    EXPECT_NE(list[0], s);
}

TEST_F(RZDBManagerTest, ExistenceGoesByNameOnly) {
    RZDBManager store;
    ASSERT_TRUE(store.addServerObj(*record("铁骨丹青")));
    // Same name but a different section and port still counts as existing; a record with no name
    // never matches.
    EXPECT_TRUE(store.checkIfExist(*record("铁骨丹青", "别的区", 1)));
    EXPECT_FALSE(store.checkIfExist(*record("快剑平沙")));
    ServerObject unnamed;
    EXPECT_FALSE(store.checkIfExist(unnamed));
}

TEST_F(RZDBManagerTest, ReplacingTheSelectionStoresEachNameOnceInOrder) {
    RZDBManager store;
    replaceAll(store, {record("雁门关")});
    replaceAll(store, {record("松风阁"), record("落霞峰"), record("松风阁", "玄武区", 1)});
    EXPECT_EQ(names(store.getServerObjList()), (std::vector<std::string>{"松风阁", "落霞峰"}));
    // Later records with an already present name are skipped, so the port stays the 8002 of the
    // first "松风阁" rather than 1.
    EXPECT_EQ(store.getServerObjList()[0]->serverPort(), 8002) << "the first of the same name wins";
}

TEST_F(RZDBManagerTest, RolledBackReplacementKeepsTheOldList) {
    RZDBManager store;
    replaceAll(store, {record("雁门关"), record("云海仙踪")});
    ASSERT_TRUE(store.beginTransaction());
    store.emptyData();
    store.addServerObj(*record("快意恩仇"));
    // Rolling back undoes both the emptying and the insert, leaving the list committed by the
    // earlier replaceAll.
    ASSERT_TRUE(store.rollbackTransaction());
    EXPECT_EQ(names(store.getServerObjList()), (std::vector<std::string>{"雁门关", "云海仙踪"}));
}

TEST_F(RZDBManagerTest, DeleteAndEmpty) {
    RZDBManager store;
    replaceAll(store, {record("听雨轩"), record("青竹林")});
    EXPECT_TRUE(store.deleteServerObj(*record("听雨轩")));
    EXPECT_EQ(names(store.getServerObjList()), std::vector<std::string>{"青竹林"});
    store.emptyData();
    EXPECT_TRUE(store.getServerObjList().empty());
    // A successful emptyData writes no line with its "emptyData:" error prefix.
    EXPECT_FALSE(logged("emptyData:"));
}

TEST_F(RZDBManagerTest, TextsAreBoundNeverSpliced) {
    RZDBManager store;
    // The name contains a quote and SQL text. Add, check and delete all treat it as data, so the
    // other row survives and only this one is deleted.
    auto tricky = record("x'); delete from servers; --");
    ASSERT_TRUE(store.addServerObj(*record("天山雪")));
    ASSERT_TRUE(store.addServerObj(*tricky));
    EXPECT_TRUE(store.checkIfExist(*tricky));
    EXPECT_EQ(store.getServerObjList().size(), 2u);
    EXPECT_TRUE(store.deleteServerObj(*tricky));
    EXPECT_EQ(names(store.getServerObjList()), std::vector<std::string>{"天山雪"});
}

// Every way the store can be unusable without being damaged: logged, empty, false, nothing set
// aside, and never a crash.
TEST_F(RZDBManagerTest, UnusableDatabasesFailQuietly) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* creationLine;
    };
    // Each case pairs a setup that makes the store unusable with the line its construction must
    // log. One case leaves no default database to copy; the other places a directory where the
    // file should be.
    const Case cases[] = {
        {"no default database among the resources", [this] { setenv("VELMORA_RESOURCES", emptyFolder().c_str(), 1); },
         "create error : "},
        {"a path that cannot be opened", [this] { std::filesystem::create_directories(databasePath()); }, "open error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears both a leftover file and the directory made by the second case, so
        // each case starts from nothing.
        std::filesystem::remove_all(databasePath());
        platform::DebugConsole::startCapture();
        c.prepare();
        RZDBManager store;
        if (c.creationLine) {
            EXPECT_TRUE(logged(c.creationLine));
        }
        EXPECT_FALSE(logged("创建数据成功"));

        EXPECT_TRUE(store.getServerObjList().empty());
        EXPECT_TRUE(logged("getServerObjList:"));
        EXPECT_FALSE(store.addServerObj(*record("天山雪")));
        EXPECT_FALSE(store.checkIfExist(*record("天山雪")));
        EXPECT_FALSE(store.deleteServerObj(*record("天山雪")));
        EXPECT_TRUE(logged("deleteServerObj:"));
        store.emptyData();
        EXPECT_TRUE(logged("emptyData:"));
        EXPECT_EQ(setAside(), std::vector<std::string>{});
        // Unset at the end of each case, so the empty resource folder only affects the case that
        // set it.
        unsetenv("VELMORA_RESOURCES");
    }
}

// Found damaged at open: set aside whole under a name that says so, with what belongs to it, and a
// fresh copy of the default takes its place.
TEST_F(RZDBManagerTest, DamagedStoreIsSetAsideAndAFreshOneServes) {
    // The manual clock keeps every set-aside name in this test within the same date string that
    // asideName predicts.
    useManualClock();
    const std::string real = realStoreBytes();
    // The "cut at a page boundary" case halves the real bytes; this assertion checks the size
    // divides by two before that cut is made.
    ASSERT_EQ(real.size() % 2, 0u);
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
        std::vector<std::pair<std::string, std::string>> beside;
    };
    // Each case gives the bytes to write, the reason the store must log, and sibling files by
    // suffix that must move together with the damaged file.
    const Case cases[] = {
        // A journal that is not hot: SQLite leaves it, and it must not be left for the fresh store.
        {"garbage",
         std::string(4096, '\x7f') + "not a database",
         "file is not a database (code 26)",
         {{"-journal", std::string("\0stale journal", 14)}}},
        {"cut at a page boundary", real.substr(0, real.size() / 2), "database disk image is malformed (code 11)", {}},
        {"cut inside its last page", real.substr(0, real.size() - 1500), "quick check: ", {}},
        // SQLite would open it as an empty database and drop the journal and WAL beside it.
        {"empty",
         "",
         "an empty file, without the servers table",
         {{"-journal", "journal bytes"}, {"-wal", "wal bytes"}}},
        {"another table", databaseBytes("create table other (x int)"), "no such table: servers (code 1)", {}},
        {"a column missing",
         databaseBytes("create table servers (servername text, ip text, port integer)"),
         "no such column: ",
         {}},
    };
    // All cases fall in one clock second, so the k-th case is set aside under the k-th name, for
    // example the third case under the -3 suffix.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(databasePath(), c.bytes);
        for (const auto& [suffix, bytes] : c.beside) writeFile(databasePath() + suffix, bytes);
        // The inode recorded here is compared with the set-aside file's inode to show the file was
        // renamed rather than copied.
        struct stat found {};
        ASSERT_EQ(::stat(databasePath().c_str(), &found), 0);
        platform::DebugConsole::startCapture();
        const std::string aside = asideName(++n);
        {
            RZDBManager store;
            EXPECT_TRUE(
                logged("Velmora.sqlite is damaged; kept as " + aside + "; starting with a fresh store (" + c.why));
            EXPECT_TRUE(logged("创建数据成功" + databasePath()));
            EXPECT_TRUE(store.getServerObjList().empty());
            EXPECT_TRUE(store.addServerObj(*record("天山雪")));
        }
        // The set-aside file holds the damaged bytes unchanged, even for the empty case.
        EXPECT_EQ(contents(aside), c.bytes);
        struct stat kept {};
        ASSERT_EQ(::stat(aside.c_str(), &kept), 0);
        EXPECT_EQ(kept.st_ino, found.st_ino) << "renamed, not copied";
        for (const auto& [suffix, bytes] : c.beside) {
            EXPECT_EQ(contents(aside + suffix), bytes) << suffix;
            // No journal or WAL may stay beside the fresh store, where SQLite could apply it.
            EXPECT_FALSE(platform::FileManager::fileExistsAtPath(databasePath() + suffix)) << suffix;
        }

        // Reopening logs nothing, so the fresh store passes the open-time check and keeps the
        // record added after the swap.
        platform::DebugConsole::startCapture();
        RZDBManager reopened;
        EXPECT_EQ(names(reopened.getServerObjList()), std::vector<std::string>{"天山雪"});
        EXPECT_TRUE(platform::DebugConsole::captured().empty()) << "the fresh store is sound";
    }
}

TEST_F(RZDBManagerTest, ADamagedStoreThatCannotBeSetAsideIsLeftAsItIs) {
    useManualClock();
    // All hundred predicted names are filled, and the expected log shows the store then finds no
    // free name.
    for (int n = 1; n <= 100; ++n) writeFile(asideName(n), "earlier");
    const std::string garbage = std::string(4096, '\x7f') + "not a database";
    writeFile(databasePath(), garbage);
    RZDBManager store;
    EXPECT_TRUE(
        logged("Velmora.sqlite is damaged (file is not a database (code 26)) and could not be set aside "
               "(every name for it is taken); used as it is"));
    EXPECT_FALSE(logged("创建数据成功"));
    EXPECT_TRUE(store.getServerObjList().empty());
    EXPECT_FALSE(store.addServerObj(*record("天山雪")));
    // The damaged file stays in place unchanged, and the earlier file under the first name is not
    // overwritten.
    EXPECT_EQ(contents(databasePath()), garbage);
    EXPECT_EQ(contents(asideName(1)), "earlier");
}

// Only locked: never set aside; a statement waits a moment for the lock and then fails as before.
class LockedStoreTest : public RZDBManagerTest {
protected:
    // Releases the other connection and clears the hook before the base class removes the home, so
    // neither leaks into the next test.
    void TearDown() override {
        unlock();
        RZDBManager::setLockWaitHookForTesting(nullptr);
        RZDBManagerTest::TearDown();
    }
    // What a second copy of the program or a backup tool holds while it writes.
    void lock() {
        // A separate connection whose exclusive transaction holds the lock until unlock().
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other_, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void unlock() {
        // Returns at once when nothing is held, so TearDown and the tests can call it
        // unconditionally.
        if (!other_) return;
        sqlite3_exec(other_, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
        other_ = nullptr;
    }

    sqlite3* other_ = nullptr;
    // Counts calls of the lock-wait hook installed by a test.
    int waits_ = 0;
};

TEST_F(LockedStoreTest, AStoreLockedAtOpenIsKeptAndServesOnceReleased) {
    { ASSERT_TRUE(RZDBManager().addServerObj(*record("天山雪"))); }
    lock();
    RZDBManager::setLockWaitHookForTesting([this] { ++waits_; });
    platform::DebugConsole::startCapture();
    RZDBManager store;
    EXPECT_TRUE(logged("Velmora.sqlite could not be checked (database is locked (code 5)); used as it is"));
    // The open-time check reports the lock and keeps the file without calling the wait hook.
    EXPECT_EQ(waits_, 0) << "the check at open does not wait";

    // Held throughout: the wait ends and the call fails as it did without one.
    EXPECT_TRUE(store.getServerObjList().empty());
    // The read waited at least once before failing with the lock error.
    EXPECT_GT(waits_, 0);
    EXPECT_TRUE(logged("getServerObjList:database is locked (code 5)"));
    EXPECT_FALSE(store.addServerObj(*record("洞庭秋")));
    // A locked file is never treated as damaged.
    EXPECT_EQ(setAside(), std::vector<std::string>{});

    unlock();
    // Once released, the same store works again and holds both records in insertion order.
    EXPECT_TRUE(store.addServerObj(*record("洞庭秋")));
    EXPECT_EQ(names(store.getServerObjList()), (std::vector<std::string>{"天山雪", "洞庭秋"}));
}

TEST_F(LockedStoreTest, ALockGivenUpWhileACallWaitsLetsTheCallSucceed) {
    RZDBManager store;
    ASSERT_TRUE(store.addServerObj(*record("天山雪")));
    // The hook releases the lock on its first call, so each waiting call succeeds after exactly
    // one wait and logs nothing.
    RZDBManager::setLockWaitHookForTesting([this] {
        if (++waits_ == 1) unlock();
    });
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"a read", [&store] { return store.getServerObjList().size() == 1; }},
        {"a write", [&store] { return store.addServerObj(*record("洞庭秋")); }},
        {"a test by name", [&store] { return store.checkIfExist(*record("天山雪")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lock();
        // Resetting the count per case makes the hook unlock on the first wait of each case.
        waits_ = 0;
        platform::DebugConsole::startCapture();
        EXPECT_TRUE(c.call());
        EXPECT_EQ(waits_, 1);
        EXPECT_TRUE(platform::DebugConsole::captured().empty());
        // Usually a no-op, since the hook already released the lock; it still ensures no lock
        // carries into the next case.
        unlock();
    }
}

// Unreadable for its permissions: not damaged, so never set aside.
TEST_F(RZDBManagerTest, AStoreWithoutPermissionsIsNotSetAside) {
    // Root ignores permission bits, so the modes below would not block it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; a folder at the path stands for an unopenable store";
    { ASSERT_TRUE(RZDBManager().addServerObj(*record("天山雪"))); }
    struct Case {
        const char* what;
        mode_t mode;
    };
    // Mode 0 allows no access and 0444 allows reading only; either way addServerObj fails.
    const Case cases[] = {{"no access", 0}, {"read-only", 0444}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(databasePath().c_str(), c.mode), 0);
        {
            RZDBManager store;
            EXPECT_FALSE(store.addServerObj(*record("洞庭秋")));
        }
        EXPECT_EQ(setAside(), std::vector<std::string>{});
        // Restoring 0644 lets a new store read the record again, showing the file was neither
        // changed nor replaced, and gives the next case the same start.
        ASSERT_EQ(::chmod(databasePath().c_str(), 0644), 0);
        EXPECT_EQ(names(RZDBManager().getServerObjList()), std::vector<std::string>{"天山雪"});
    }
}

TEST_F(RZDBManagerTest, TheEmptyFileOfAFailedCopyIsSetAsideAtTheNextLaunch) {
    useManualClock();
    // With no default database to copy, the first launch fails to create the store.
    setenv("VELMORA_RESOURCES", emptyFolder().c_str(), 1);
    {
        RZDBManager first;
        EXPECT_TRUE(logged("create error : "));
        EXPECT_FALSE(first.addServerObj(*record("天山雪")));
    }
    // The first launch does not judge what its failed copy left behind.
    EXPECT_FALSE(logged("damaged")) << "what the failed copy left is not judged at once";
    unsetenv("VELMORA_RESOURCES");
    platform::DebugConsole::startCapture();
    RZDBManager second;
    // At the next launch that leftover is found damaged and set aside under the first name.
    EXPECT_TRUE(logged("Velmora.sqlite is damaged; kept as " + asideName(1) +
                       "; starting with a fresh store (an empty file, without the servers table)"));
    EXPECT_TRUE(logged("创建数据成功" + databasePath()));
    EXPECT_TRUE(second.addServerObj(*record("天山雪")));
}

TEST_F(RZDBManagerTest, SharedStoreIsCreatedOnceEvenWhenAskedFromTwoThreads) {
    // Two threads ask at the same time, get the same instance, and exactly one creation line is
    // logged.
    auto other = std::async(std::launch::async, [] { return &RZDBManager::shareDBManager(); });
    RZDBManager* mine = &RZDBManager::shareDBManager();
    EXPECT_EQ(other.get(), mine);
    int copies = 0;
    // Counts every captured line that contains the creation message.
    for (const auto& line : platform::DebugConsole::captured())
        copies += line.find("创建数据成功") != std::string::npos;
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(RZDBManager::shareDBManager().addServerObj(*record("桃花渡")));
    EXPECT_EQ(RZDBManager::shareDBManager().getServerObjList().size(), 1u);
}

}  // namespace
