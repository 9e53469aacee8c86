/*
 * Prepares each program test: SetUp writes the settings overlay and points VELMORA_LOG at the log
 * file. storeServers replaces the documents store with the generated one and inserts rows through
 * a sqlite3 child process. run and dumpShows check what the driven program answers.
 */
#include "tests/support/ProgramTest.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "tests/support/ChildProcess.h"

namespace velmora::test {

void ProgramTest::SetUp() {
    VelmoraTest::SetUp();
    writeSettings();
    // The last argument 1 overwrites any value left from an earlier test.
    setenv("VELMORA_LOG", logPath().c_str(), 1);
}

void ProgramTest::writeSettings(const std::string& extraMembers) {
    const std::string info = home() + "/info.json";
    // An empty `extraMembers` gives only the StandIn object; `"A": 1` gives {"StandIn": {...},
    // "A": 1}.
    writeFile(info, R"({"StandIn": {"InternetReachable": "yes", "AdvertisementReady": false})" +
                        (extraMembers.empty() ? std::string() : ", " + extraMembers) + "}");
    setenv("VELMORA_INFO", info.c_str(), 1);
}

void ProgramTest::storeServers(const std::vector<std::pair<std::string, int>>& servers) {
    auto sqlite = ChildProcess::findProgram("sqlite3");
    ASSERT_TRUE(sqlite) << "the sqlite3 program builds the default store, so it is there";
    const std::string store = documents() + "/Velmora.sqlite";
    std::filesystem::remove(store);  // an earlier launch may have made an empty one
    ASSERT_TRUE(platform::FileManager::copyItemAtPath(
        std::string(VELMORA_BINARY_DIR) + "/generated-resources/Velmora.sqlite", store));
    std::string inserts;
    for (const auto& [name, port] : servers)
        inserts.append("insert into servers values ('")
            .append(name)
            .append("','Local','127.0.0.1',")
            .append(std::to_string(port))
            .append(",'Local servers','")
            .append(name)
            .append("');");
    ChildProcess insert;
    // The statements go to sqlite3 as one argument after the store path; input is closed before
    // waiting for an exit status of 0.
    ASSERT_TRUE(insert.start({*sqlite, store, inserts}));
    insert.closeInput();
    ASSERT_EQ(insert.waitExit(20), 0);
}

void ProgramTest::run(ChildProcess& app, const std::string& command) {
    auto answer = app.command(command);
    // Checked first, so back() is never read from an empty answer.
    ASSERT_FALSE(answer.empty()) << command;
    ASSERT_EQ(answer.back(), "ok") << command;
}

bool dumpShows(const std::vector<std::string>& dump, const std::string& text) {
    // The text is searched with its double quotes, so "Alpha" matches a line holding "Alpha" but
    // not one holding "Alphabet".
    return std::any_of(dump.begin(), dump.end(),
                       [&](const std::string& line) { return line.find("\"" + text + "\"") != std::string::npos; });
}

}  // namespace velmora::test
