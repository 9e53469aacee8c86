/*
 * Starts the headless program against files far past the sizes it accepts and checks that it keeps
 * running. A 64 GiB sparse preferences file must be renamed aside and replaced by first-launch
 * defaults. A 4 GiB catalogue and background must be treated as unreadable and left untouched. A
 * server name full of escape bytes must reach the log only as printable text. makeSparse builds
 * the huge files as holes, so they take almost no disk. Each test quits the program and waits for
 * a zero exit before it looks at home(), documents() or the log.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;
using velmora::test::LocalTcpListener;

namespace {

class OversizedFilesE2ETest : public velmora::test::ProgramTest {
protected:
    // A file of `size` bytes that takes no disk: a hole made by ftruncate.
    static bool makeSparse(const std::string& path, std::uint64_t size) {
        // O_TRUNC cuts any existing file first, so the size comes only from the ftruncate below.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // Growing a file by ftruncate records the size without storing blocks. It fails where the
        // file system caps file size, which the first test turns into a skip.
        const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        return made;
    }
};

TEST_F(OversizedFilesE2ETest, A64GigabyteSparsePreferencesFileIsSetAsideAndTheProgramStartsWithDefaults) {
    const std::string preferences = home() + "/Preferences.json";
    // 64 << 30 = 68,719,476,736 bytes. The shift is done in 64 bits so it cannot overflow an int.
    const std::uint64_t size = std::uint64_t{64} << 30;
    if (!makeSparse(preferences, size)) GTEST_SKIP() << "this file system makes no 64 GB sparse file";
    // The inode recorded here is compared with the set-aside file's later, to tell a rename from a
    // copy.
    struct stat found {};
    ASSERT_EQ(::stat(preferences.c_str(), &found), 0);

    // The 20-second bound covers start-up to the first dump answer, which fails if the program
    // reads the whole file.
    const auto start = std::chrono::steady_clock::now();
    ChildProcess app;
    ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
    auto dump = app.command("dump");
    ASSERT_FALSE(dump.empty()) << "the program ended";
    // A dump answer ends with an "ok" line.
    ASSERT_EQ(dump.back(), "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(dumpShows(dump, "未开启监控")) << "the main screen is up";
    ASSERT_NO_FATAL_FAILURE(run(app, "quit"));
    EXPECT_EQ(app.waitExit(20), 0);

    // Set aside by a rename: the same file under the README's name, nothing copied.
    std::vector<std::string> aside;
    // One pass over home collects every name starting with "Preferences.damaged-". Every other
    // regular file, the new settings file included, must stay under 1u << 20 = 1,048,576 bytes.
    for (const auto& entry : std::filesystem::directory_iterator(home())) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can only match at the start, so this is a prefix test.
        if (name.rfind("Preferences.damaged-", 0) == 0) {
            aside.push_back(entry.path().string());
        } else if (entry.is_regular_file()) {
            EXPECT_LT(entry.file_size(), 1u << 20) << name;
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    const std::string name = std::filesystem::path(aside[0]).filename().string();
    // Preferences.damaged-YYYYMMDD-HHMMSS.json
    ASSERT_EQ(name.size(), std::string("Preferences.damaged-20260101-120000.json").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".json");
    // Index 28 is the dash that follows the eight digits starting at index 20.
    EXPECT_EQ(name[28], '-');
    struct stat kept {};
    ASSERT_EQ(::stat(aside[0].c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, found.st_ino) << "renamed, not copied";
    EXPECT_EQ(static_cast<std::uint64_t>(kept.st_size), size);
    // st_blocks counts 512-byte units, so fewer than 64 means under 32 KiB is stored.
    EXPECT_LT(kept.st_blocks, 64) << "still a hole";

    // The start wrote the first-launch defaults into a new, small settings file.
    auto text = platform::FileManager::contentsAtPath(preferences, platform::UserDefaults::kMaxFileBytes);
    ASSERT_TRUE(text);
    const platform::Value settings = platform::Value::fromJson(*text);
    EXPECT_TRUE(settings["com.velmora.firstuse"].boolValue());
    EXPECT_EQ(settings["alertSound"].stringValue(), "alert1");

    auto log = platform::FileManager::contentsAtPath(logPath(), 16 << 20);
    ASSERT_TRUE(log);
    // Only the start of the reason, "(larger than", is matched, so the limit the message goes on
    // to quote is not fixed here.
    EXPECT_NE(
        log->find("Preferences.json is damaged; kept as " + aside[0] + "; starting with empty settings (larger than"),
        std::string::npos)
        << *log;
}

TEST_F(OversizedFilesE2ETest, AnOversizedCatalogueAndBackgroundLeaveTheProgramRunning) {
    // Both past their bounds: the catalogue is like an unreadable one (no sections), the
    // background like a picture that cannot be read.
    ASSERT_TRUE(makeSparse(documents() + "/serverlist.ini", std::uint64_t{1} << 32));
    ASSERT_TRUE(makeSparse(documents() + "/bg.png", std::uint64_t{1} << 32));
    ChildProcess app;
    ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
    ASSERT_NO_FATAL_FAILURE(run(app, "wait 0.2"));
    auto dump = app.command("dump");
    ASSERT_FALSE(dump.empty()) << "the program ended";
    EXPECT_TRUE(dumpShows(dump, "未开启监控"));
    ASSERT_NO_FATAL_FAILURE(run(app, "quit"));
    EXPECT_EQ(app.waitExit(20), 0);
    // The unchanged 4 GiB size shows the program did not write a default catalogue over the file.
    EXPECT_EQ(std::filesystem::file_size(documents() + "/serverlist.ini"), std::uint64_t{1} << 32)
        << "an existing catalogue is never overwritten at launch";
}

TEST_F(OversizedFilesE2ETest, AServerNameCannotDriveTheTerminalThroughTheLog) {
    // A listening port gives the probe something to connect to, so the "成功链接" line carrying the
    // name is logged.
    LocalTcpListener open;
    // The name carries ESC and BEL bytes in the middle of ordinary text.
    const std::string name = "Amber\x1b]0;owned\x07\x1b[2J";
    writeFile(documents() + "/serverlist.ini", "Local\t" + name + "\t1\t127.0.0.1\t" + std::to_string(open.port()) +
                                                   "\tLocal servers\tAmber\t-\t-\t-\n");
    // The same name and the listener's port go to the fixture's storeServers, matching the
    // catalogue entry written above.
    storeServers({{name, open.port()}});

    ChildProcess app;
    ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}));
    ASSERT_NO_FATAL_FAILURE(run(app, "wait 0.5"));
    ASSERT_NO_FATAL_FAILURE(run(app, "tap 开始监控"));
    ASSERT_NO_FATAL_FAILURE(run(app, "wait 4"));  // the probe interval is 3 seconds
    ASSERT_NO_FATAL_FAILURE(run(app, "quit"));
    EXPECT_EQ(app.waitExit(20), 0);

    auto log = platform::FileManager::contentsAtPath(logPath(), 16 << 20);
    ASSERT_TRUE(log);
    // The log writes each control byte as a four-character \xNN escape, so the expected text
    // doubles the backslashes in the C++ literal.
    EXPECT_NE(log->find("成功链接  ServerName:Amber\\x1b]0;owned\\x07\\x1b[2J\n"), std::string::npos) << *log;
    for (char c : *log) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass, so UTF-8 text such as the Chinese log words is allowed.
        // Newline is the only control byte permitted.
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "control byte " << int(byte);
    }
}

}  // namespace
