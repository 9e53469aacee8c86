/*
 * Tests the storage layer against files under the fixture's home and documents folders.
 * UserDefaults keeps settings in memory and writes them to a JSON file on synchronize or at
 * process exit. It renames a damaged or oversized file aside instead of reading it, and refuses to
 * write past kMaxFileBytes. FileManager writes atomically through a hidden temporary file beside
 * the target; an interrupted write leaves that file behind, and removeLeftoverTemporaryFiles
 * deletes it unless a flock is held on it. Bounded and prefix reads, copying, the documents
 * folder, Bundle's info overlay and NotificationCenter delivery are covered too.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

using platform::FileManager;
using platform::UserDefaults;
using platform::Value;
using velmora::test::localDateNow;

class StorageTest : public velmora::test::VelmoraTest {};

TEST_F(StorageTest, UnsetKeysReadZeroFalseAndNone) {
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.integerForKey("timerDuration"), 0);
    EXPECT_FALSE(d.boolForKey("com.velmora.firstuse"));
    EXPECT_FALSE(d.stringForKey("alertSound").has_value());
    EXPECT_TRUE(d.objectForKey("x").isNone());
}

TEST_F(StorageTest, ValuesSurviveARestartOfTheStoreOnlyOnceSynchronized) {
    auto& d = UserDefaults::standard();
    d.setInteger(7, "timerDuration");
    d.setObject(Value("alert3"), "alertSound");
    EXPECT_EQ(d.integerForKey("timerDuration"), 7);  // read back before any flush
    ASSERT_TRUE(d.synchronize());
    d.setBool(true, "unflushed");

    // A second store on the same path sees only what reached the file, so the bool set after
    // synchronize is absent.
    UserDefaults reopened(home() + "/Preferences.json");
    EXPECT_EQ(reopened.integerForKey("timerDuration"), 7);
    EXPECT_EQ(reopened.stringForKey("alertSound"), "alert3");
    EXPECT_FALSE(reopened.boolForKey("unflushed"));
}

TEST_F(StorageTest, UnflushedValuesAreWrittenAtExit) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults::standard().setObject(Value("Nightfall"), "com.velmora.nick");
        // std::exit, unlike _exit, runs exit-time handlers, and with no synchronize the value can
        // reach the file only through them.
        std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    UserDefaults reopened(home() + "/Preferences.json");
    EXPECT_EQ(reopened.stringForKey("com.velmora.nick"), "Nightfall");
}

TEST_F(StorageTest, DamagedPreferencesAreRenamedAsideBeforeTheNextFlushReplacesThem) {
    useManualClock();
    const std::string date = localDateNow();
    const std::string path = home() + "/Preferences.json";
    // Truncated JSON, an array instead of an object, raw bytes, and an empty file; the explicit
    // length 10 keeps the bytes after the embedded zero byte.
    const std::vector<std::string> damaged = {"{\"timerDuration\": 7, \"alertSo", "[1,2,3]",
                                              std::string("\xff\xfe\x00garbage", 10), ""};
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        writeFile(path, damaged[i]);
        struct stat found {};
        // The inode is taken before UserDefaults opens the file, to compare with the set-aside
        // file's inode.
        ASSERT_EQ(::stat(path.c_str(), &found), 0);
        UserDefaults d(path);
        // Found again within the same second: the files set aside before it keep their names.
        const std::string aside =
            home() + "/Preferences.damaged-" + date + (i ? "-" + std::to_string(i + 1) : std::string()) + ".json";
        EXPECT_TRUE(logged("Preferences.json is damaged; kept as " + aside + "; starting with empty settings"));
        EXPECT_EQ(FileManager::contentsAtPath(aside, UserDefaults::kMaxFileBytes), damaged[i]);
        struct stat kept {};
        ASSERT_EQ(::stat(aside.c_str(), &kept), 0);
        EXPECT_EQ(kept.st_ino, found.st_ino) << "renamed, not copied";
        EXPECT_FALSE(FileManager::fileExistsAtPath(path));
        EXPECT_EQ(d.integerForKey("themeIndex"), 0);

        // The next flush writes a fresh Preferences.json and leaves the set-aside file untouched.
        d.setInteger(4, "themeIndex");
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(UserDefaults(path).integerForKey("themeIndex"), 4);
        EXPECT_EQ(FileManager::contentsAtPath(aside, UserDefaults::kMaxFileBytes), damaged[i]);
    }
}

TEST_F(StorageTest, DamagedPreferencesThatCannotBeSetAsideAreLeftAsTheyAre) {
    useManualClock();
    // Every name the damaged file could take is in the way.
    const std::string stem = home() + "/Preferences.damaged-" + localDateNow();
    writeFile(stem + ".json", "earlier");
    for (int n = 2; n <= 100; ++n) writeFile(stem + "-" + std::to_string(n) + ".json", "earlier");
    const std::string path = home() + "/Preferences.json";
    writeFile(path, "{\"themeIndex\": 3,");

    UserDefaults d(path);
    EXPECT_TRUE(logged("Preferences.json is damaged (not a JSON object) and could not be set aside"));
    d.setInteger(4, "themeIndex");
    // With nowhere to move the damaged file, synchronize refuses rather than overwrite it, so both
    // files keep their content.
    EXPECT_FALSE(d.synchronize());
    EXPECT_EQ(FileManager::contentsAtPath(path, UserDefaults::kMaxFileBytes), "{\"themeIndex\": 3,");
    EXPECT_EQ(FileManager::contentsAtPath(stem + ".json", 100), "earlier");
}

TEST_F(StorageTest, PreferencesAtTheBoundAreReadAndOneBytePastItAreDamaged) {
    useManualClock();
    const std::string path = home() + "/Preferences.json";
    std::string settings = "{\"themeIndex\": 3}";
    // The file is exactly kMaxFileBytes long, which is still accepted.
    settings.resize(UserDefaults::kMaxFileBytes, ' ');  // JSON allows the blanks
    writeFile(path, settings);
    EXPECT_EQ(UserDefaults(path).integerForKey("themeIndex"), 3);
    EXPECT_TRUE(FileManager::fileExistsAtPath(path));

    // One byte more, kMaxFileBytes + 1, makes the same settings count as damaged, and the log
    // gives the size as the reason.
    writeFile(path, settings + " ");
    UserDefaults d(path);
    EXPECT_EQ(d.integerForKey("themeIndex"), 0);
    const std::string aside = home() + "/Preferences.damaged-" + localDateNow() + ".json";
    EXPECT_TRUE(logged("Preferences.json is damaged; kept as " + aside +
                       "; starting with empty settings (larger than " + std::to_string(UserDefaults::kMaxFileBytes) +
                       " bytes)"));
    EXPECT_EQ(std::filesystem::file_size(aside), UserDefaults::kMaxFileBytes + 1);
}

TEST_F(StorageTest, ASparse64GigabytePreferencesFileIsRenamedAsideAtOnceAndNeverCopied) {
    useManualClock();
    const std::string path = home() + "/Preferences.json";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // 64 << 30 is 68,719,476,736 bytes; ftruncate extends the file without writing its data.
    const off_t size = off_t{64} << 30;
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!made) GTEST_SKIP() << "this file system makes no 64 GB sparse file";
    struct stat found {};
    ASSERT_EQ(::stat(path.c_str(), &found), 0);

    const auto start = std::chrono::steady_clock::now();
    UserDefaults d(path);
    // Finishing in under two seconds shows the size decides the outcome without the file being
    // read through.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(d.objectForKey("themeIndex").isNone());

    const std::string aside = home() + "/Preferences.damaged-" + localDateNow() + ".json";
    struct stat kept {};
    ASSERT_EQ(::stat(aside.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, found.st_ino) << "renamed, not copied";
    EXPECT_EQ(kept.st_size, size);
    // Nothing else of any size appeared: no copy, whole or partial, and no temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(home())) {
        if (entry.path() == aside || !entry.is_regular_file()) continue;
        EXPECT_LT(entry.file_size(), 4096u) << entry.path();
    }
    struct stat blocks {};
    ASSERT_EQ(::stat(aside.c_str(), &blocks), 0);
    // st_blocks counts 512-byte units, so under 64 means less than 32 KiB was ever allocated.
    EXPECT_LT(blocks.st_blocks, 64) << "still a hole, nothing written into it";

    d.setInteger(4, "themeIndex");
    ASSERT_TRUE(d.synchronize());
    // A fresh, small settings file takes the original path again.
    EXPECT_EQ(UserDefaults(path).integerForKey("themeIndex"), 4);
    EXPECT_LT(std::filesystem::file_size(path), 4096u);
}

TEST_F(StorageTest, SettingsThatWouldPassTheBoundAreNotWritten) {
    const std::string path = home() + "/Preferences.json";
    UserDefaults d(path);
    d.setInteger(4, "themeIndex");
    ASSERT_TRUE(d.synchronize());
    // A value of kMaxFileBytes characters alone, once quoted under its key, takes the file past
    // the bound.
    d.setObject(Value(std::string(UserDefaults::kMaxFileBytes, 'n')), "com.velmora.nick");
    EXPECT_FALSE(d.synchronize());
    EXPECT_TRUE(logged("Preferences.json not written: the settings would be larger than"));
    // The failed flush leaves the last good file in place.
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.integerForKey("themeIndex"), 4);
    EXPECT_TRUE(reopened.objectForKey("com.velmora.nick").isNone());
}

TEST_F(StorageTest, LooseReadingsFollowFoundation) {
    auto& d = UserDefaults::standard();
    // Values convert loosely on reading: the string "12" reads as 12, the integer 5 as "5", and
    // "YES" as true.
    d.setObject(Value("12"), "n");
    EXPECT_EQ(d.integerForKey("n"), 12);
    d.setInteger(5, "m");
    EXPECT_EQ(d.stringForKey("m"), "5");
    d.setObject(Value("YES"), "b");
    EXPECT_TRUE(d.boolForKey("b"));
    d.removeObjectForKey("b");
    EXPECT_FALSE(d.boolForKey("b"));
}

TEST_F(StorageTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
    std::string path = documents() + "/serverlist.ini";
    ASSERT_TRUE(FileManager::writeAtomically(path, "old"));
    ASSERT_TRUE(FileManager::writeAtomically(path, "new contents"));
    EXPECT_EQ(FileManager::contentsAtPath(path, 100), "new contents");
    int files = 0;
    // One entry means no temporary file stayed behind.
    for (auto& e : std::filesystem::directory_iterator(documents())) (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(StorageTest, WriteKilledHalfwayLeavesARecognisableFileThatTheCleanUpRemoves) {
    namespace fs = std::filesystem;
    const std::string path = documents() + "/serverlist.ini";
    writeFile(path, "old catalogue");
    // Output is flushed before fork so the child does not write buffered output a second time.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit kills the writer in the middle of its write, with no core.
        rlimit size{4096, 4096}, core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        signal(SIGXFSZ, SIG_DFL);
        FileManager::writeAtomically(path, std::string(1 << 20, 'x'));
        // Reached only if the write did not kill the child.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(FileManager::contentsAtPath(path, 100), "old catalogue");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(documents()))
        if (e.path() != path) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    // The leftover is named with a dot, the target file name, .velmora-tmp-, then a suffix.
    EXPECT_EQ(left[0].rfind(".serverlist.ini.velmora-tmp-", 0), 0u);
    EXPECT_TRUE(FileManager::isTemporaryFileName(left[0]));

    // A write still under way keeps its file, and so do files that merely look alike.
    const std::string busy = home() + "/.Preferences.json.velmora-tmp-AbC123";
    writeFile(busy, "{");
    int fd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Each lookalike breaks the pattern one way: no leading dot, a five-character suffix, no
    // target name, or a different marker.
    const std::vector<std::string> lookalikes = {
        documents() + "/serverlist.ini.velmora-tmp-AbC123", documents() + "/.serverlist.ini.velmora-tmp-AbC12",
        documents() + "/.velmora-tmp-AbC123", home() + "/.Preferences.json.tmp-AbC123"};
    for (const auto& f : lookalikes) writeFile(f, "keep");

    // Only the killed writer's leftover counts; the locked file and the lookalikes stay.
    EXPECT_EQ(FileManager::removeLeftoverTemporaryFiles(), 1);
    EXPECT_FALSE(fs::exists(documents() + "/" + left[0]));
    // The removal is logged with the leftover's full path.
    EXPECT_TRUE(logged("removed the leftover of an interrupted write: " + documents() + "/" + left[0]));
    EXPECT_TRUE(fs::exists(busy));
    for (const auto& f : lookalikes) EXPECT_TRUE(fs::exists(f)) << f;

    ::close(fd);  // the writer is gone
    // Closing the only descriptor releases the flock, so the same call now removes the file.
    EXPECT_EQ(FileManager::removeLeftoverTemporaryFiles(), 1);
    EXPECT_FALSE(fs::exists(busy));
}

// The names in `folder` but `kept`.
std::vector<std::string> othersIn(const std::string& folder, const std::string& kept) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path() != kept) names.push_back(e.path().filename().string());
    return names;
}

TEST_F(StorageTest, AtomicWriteOfPartsWritesThemInOrder) {
    const std::string path = documents() + "/parts";
    struct Case {
        std::initializer_list<std::string_view> parts;
        std::string written;
    };
    // Empty parts add nothing and an empty list writes an empty file; each case first rewrites
    // "old" so the result proves replacement.
    for (const Case& c : {Case{{"head\n", "body"}, "head\nbody"}, Case{{"", "a", "", "b", ""}, "ab"},
                          Case{{"", ""}, ""}, Case{{}, ""}}) {
        ASSERT_TRUE(FileManager::writeAtomically(path, "old"));
        ASSERT_TRUE(FileManager::writeAtomically(path, c.parts));
        EXPECT_EQ(FileManager::contentsAtPath(path, 100), c.written);
    }
    EXPECT_TRUE(othersIn(documents(), path).empty());
}

TEST_F(StorageTest, AWritePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
    if (velmora::test::rerunInFreshProcess()) return;
    // As the program runs: the signal ignored, so the write that passes the limit fails with EFBIG
    // after a short one.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string path = documents() + "/serverlist.ini";
    // Written before the limit is set, so the old content is there to be kept.
    writeFile(path, "old catalogue");
    const rlimit size{4096, 4096};
    // From here on, every file this process writes is capped at 4096 bytes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &size), 0);
    const std::string large(8192, 'x');
    struct Case {
        const char* what;
        std::initializer_list<std::string_view> parts;
    };
    // The cases are 8192 bytes at once; 4000 then 8192, where the second part crosses the limit;
    // and 4097 bytes, one past 4096.
    for (const Case& c : {Case{"whole", {large}}, Case{"in parts", {std::string_view(large).substr(0, 4000), large}},
                          Case{"exactly one byte past", {std::string_view(large).substr(0, 4097)}}}) {
        std::string error;
        EXPECT_FALSE(FileManager::writeAtomically(path, c.parts, &error)) << c.what;
        // The text after "cannot write: " is the system's message for EFBIG.
        EXPECT_EQ(error, "cannot write: File too large") << c.what;
        EXPECT_EQ(FileManager::contentsAtPath(path, 100), "old catalogue") << c.what;
        EXPECT_TRUE(othersIn(documents(), path).empty()) << c.what << ": the temporary file is removed";
    }
    EXPECT_TRUE(FileManager::writeAtomically(path, std::string_view(large).substr(0, 4096))) << "up to the limit";
}

TEST_F(StorageTest, APrefixIsReadOnlyFromRegularFiles) {
    const std::string path = home() + "/picture.png";
    writeFile(path, "\x89PNG\r\n\x1a\nrest of it");
    struct Case {
        std::size_t maxBytes;
        std::optional<std::string> read;
    };
    // The cases read 8, 0 and 100 bytes; 100 is more than the file holds, so the whole file comes
    // back.
    for (const Case& c : {Case{8, "\x89PNG\r\n\x1a\n"}, Case{0, ""}, Case{100, "\x89PNG\r\n\x1a\nrest of it"}})
        EXPECT_EQ(FileManager::prefixAtPath(path, c.maxBytes), c.read) << c.maxBytes;

    const std::string fifo = home() + "/fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A missing path, a directory and a FIFO all give nullopt rather than content.
    for (const std::string& none : {home() + "/missing.png", home(), fifo})
        EXPECT_EQ(FileManager::prefixAtPath(none, 8), std::nullopt) << none;
}

TEST_F(StorageTest, CopyRefusesToOverwriteAndReportsMissingSource) {
    std::string a = documents() + "/a", b = documents() + "/b";
    std::string error;
    // A missing source fails and fills the error string.
    EXPECT_FALSE(FileManager::copyItemAtPath(a, b, &error));
    EXPECT_FALSE(error.empty());
    writeFile(a, "A");
    writeFile(b, "B");
    // An existing destination makes the copy fail and keeps its content.
    EXPECT_FALSE(FileManager::copyItemAtPath(a, b));
    EXPECT_EQ(FileManager::contentsAtPath(b, 100), "B");
    ASSERT_TRUE(FileManager::removeItemAtPath(b));
    EXPECT_TRUE(FileManager::copyItemAtPath(a, b));
    EXPECT_EQ(FileManager::contentsAtPath(b, 100), "A");
}

TEST_F(StorageTest, DocumentsFolderFollowsTheHomeFolder) {
    EXPECT_EQ(FileManager::documentsDirectory(), home() + "/Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home() + "/Documents"));
}

TEST_F(StorageTest, BundleFindsResourcesAndOverlaysInfo) {
    auto& bundle = platform::Bundle::main();
    // Info.json is found among the resources; a name with no file gives nothing.
    EXPECT_TRUE(bundle.pathForResource("Info", "json").has_value());
    EXPECT_FALSE(bundle.pathForResource("no-such-resource", "png").has_value());
    // A name that climbs out of the resource folder is not resolved.
    EXPECT_FALSE(bundle.pathForResource("../Info", "json").has_value());
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora");

    writeFile(home() + "/overlay.json",
              R"({"CFBundleDisplayName": "Velmora Test", "Extra": 3, "StandIn": {"QQResultCode": -4}})");
    // VELMORA_INFO names an overlay file; reloadForTesting rereads it on top of the base info.
    setenv("VELMORA_INFO", (home() + "/overlay.json").c_str(), 1);
    bundle.reloadForTesting();
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora Test");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Extra").integerValue(), 3);
    EXPECT_FALSE(bundle.infoString("LeaderboardSalt").empty());  // base values stay
    platform::Value standIn = bundle.objectForInfoDictionaryKey("StandIn");
    EXPECT_EQ(standIn["QQResultCode"].integerValue(), -4);
    // The overlay's StandIn sets one key, yet another key of the base StandIn map is still there.
    EXPECT_TRUE(standIn["WeChatInstalled"].boolValue());  // nested maps merge key by key

    writeFile(home() + "/overlay.json", "broken");
    bundle.reloadForTesting();
    // An unreadable overlay is dropped as a whole, leaving only the base values.
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora");

    // An overlay at its bound is read; one byte past it is ignored like an unreadable one.
    std::string padded = R"({"CFBundleDisplayName": "Velmora Padded"})";
    padded.resize(platform::Bundle::kMaxInfoBytes, ' ');
    writeFile(home() + "/overlay.json", padded);
    bundle.reloadForTesting();
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora Padded");
    writeFile(home() + "/overlay.json", padded + " ");
    bundle.reloadForTesting();
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora");
    EXPECT_FALSE(bundle.infoString("LeaderboardSalt").empty());
    EXPECT_TRUE(logged("VELMORA_INFO is not a readable JSON object (larger than " +
                       std::to_string(platform::Bundle::kMaxInfoBytes) + " bytes): " + home() + "/overlay.json"));
}

TEST_F(StorageTest, NotificationsReachObserversOfTheNameUntilRemoved) {
    auto& center = platform::NotificationCenter::defaultCenter();
    int a = 0, b = 0;
    std::int64_t seen = 0;
    // The int owners serve only as distinct addresses by which observers are added and removed.
    int ownerA = 0, ownerB = 0;
    center.addObserver(&ownerA, "timerIntervalChanged", [&](const platform::Notification& n) {
        ++a;
        seen = n.object.integerValue();
    });
    center.addObserver(&ownerB, "connectednoti", [&](const platform::Notification&) {
        ++b;
        center.removeObserver(&ownerA);  // removal during a post is safe
    });
    center.postNotificationName("timerIntervalChanged", Value(8));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(seen, 8);
    center.postNotificationName("connectednoti");
    // ownerA was removed during the previous post, so this post reaches nobody and a stays 1.
    center.postNotificationName("timerIntervalChanged", Value(3));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}
