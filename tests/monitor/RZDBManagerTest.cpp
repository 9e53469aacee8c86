#include "monitor/RZDBManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "tests/support/VelmoraTest.h"

namespace {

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
    for (const auto& s : list) out.push_back(s->serverName().value_or("<missing>"));
    return out;
}

// How the main screen stores a new selection, as one change.
void replaceAll(RZDBManager& store, const std::vector<std::shared_ptr<ServerObject>>& list) {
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
        std::filesystem::create_directories(home() + "/no-resources");
        return home() + "/no-resources";
    }
    static bool columnIsNull(RZDBManager& store, const char* sql) {
        sqlite3_stmt* stmt = nullptr;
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
    platform::DebugConsole::startCapture();
    RZDBManager restarted;
    EXPECT_TRUE(platform::DebugConsole::captured().empty()) << "nothing copied, nothing logged";
    EXPECT_EQ(names(restarted.getServerObjList()), (std::vector<std::string>{"大漠孤烟", "风陵渡"}));
}

TEST_F(RZDBManagerTest, RecordsComeBackFieldByFieldAndClosed) {
    RZDBManager store;
    auto s = record("长河落日", "白虎区", 65616);
    s->setSectionDescription(std::nullopt);
    s->setIsOpen(true);
    ASSERT_TRUE(store.addServerObj(*s));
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
    EXPECT_FALSE(back.isOpen());
    EXPECT_NE(list[0], s);
}

TEST_F(RZDBManagerTest, ExistenceGoesByNameOnly) {
    RZDBManager store;
    ASSERT_TRUE(store.addServerObj(*record("铁骨丹青")));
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
    EXPECT_EQ(store.getServerObjList()[0]->serverPort(), 8002) << "the first of the same name wins";
}

TEST_F(RZDBManagerTest, RolledBackReplacementKeepsTheOldList) {
    RZDBManager store;
    replaceAll(store, {record("雁门关"), record("云海仙踪")});
    ASSERT_TRUE(store.beginTransaction());
    store.emptyData();
    store.addServerObj(*record("快意恩仇"));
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
    EXPECT_FALSE(logged("emptyData:"));
}

TEST_F(RZDBManagerTest, TextsAreBoundNeverSpliced) {
    RZDBManager store;
    auto tricky = record("x'); delete from servers; --");
    ASSERT_TRUE(store.addServerObj(*record("天山雪")));
    ASSERT_TRUE(store.addServerObj(*tricky));
    EXPECT_TRUE(store.checkIfExist(*tricky));
    EXPECT_EQ(store.getServerObjList().size(), 2u);
    EXPECT_TRUE(store.deleteServerObj(*tricky));
    EXPECT_EQ(names(store.getServerObjList()), std::vector<std::string>{"天山雪"});
}

// Every way the file can be unusable: logged, empty, false, and never a crash.
TEST_F(RZDBManagerTest, UnusableDatabasesFailQuietly) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* creationLine;
    };
    const Case cases[] = {
        {"no default database among the resources", [this] { setenv("VELMORA_RESOURCES", emptyFolder().c_str(), 1); },
         "create error : "},
        {"a file that is not SQLite",
         [this] { writeFile(databasePath(), std::string(4096, '\x7f') + "not a database"); }, nullptr},
        {"a database without the servers table",
         [this] {
             sqlite3* db = nullptr;
             sqlite3_open(databasePath().c_str(), &db);
             sqlite3_exec(db, "create table other (x int)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         nullptr},
        {"a path that cannot be opened", [this] { std::filesystem::create_directories(databasePath()); }, "open error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
        unsetenv("VELMORA_RESOURCES");
    }
}

TEST_F(RZDBManagerTest, FailedCopyIsNotRetriedAtTheNextLaunch) {
    setenv("VELMORA_RESOURCES", emptyFolder().c_str(), 1);
    { RZDBManager first; }
    unsetenv("VELMORA_RESOURCES");
    platform::DebugConsole::startCapture();
    RZDBManager second;
    EXPECT_FALSE(logged("创建数据成功"));
    EXPECT_FALSE(logged("create error"));
    EXPECT_TRUE(second.getServerObjList().empty());
    EXPECT_TRUE(logged("getServerObjList:no such table: servers"));
}

TEST_F(RZDBManagerTest, SharedStoreIsCreatedOnceEvenWhenAskedFromTwoThreads) {
    auto other = std::async(std::launch::async, [] { return &RZDBManager::shareDBManager(); });
    RZDBManager* mine = &RZDBManager::shareDBManager();
    EXPECT_EQ(other.get(), mine);
    int copies = 0;
    for (const auto& line : platform::DebugConsole::captured())
        copies += line.find("创建数据成功") != std::string::npos;
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(RZDBManager::shareDBManager().addServerObj(*record("桃花渡")));
    EXPECT_EQ(RZDBManager::shareDBManager().getServerObjList().size(), 1u);
}

}  // namespace
