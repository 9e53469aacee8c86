#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/VelmoraTest.h"

using platform::FileManager;
using platform::UserDefaults;
using platform::Value;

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
        std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    UserDefaults reopened(home() + "/Preferences.json");
    EXPECT_EQ(reopened.stringForKey("com.velmora.nick"), "Nightfall");
}

TEST_F(StorageTest, DamagedPreferencesStartEmptyAndAreReplacedAtTheNextFlush) {
    for (const char* junk : {"{not json", "[1,2,3]", "\xff\xfe\x00garbage", ""}) {
        writeFile(home() + "/Preferences.json", junk);
        UserDefaults d(home() + "/Preferences.json");
        EXPECT_EQ(d.integerForKey("themeIndex"), 0) << junk;
        d.setInteger(4, "themeIndex");
        ASSERT_TRUE(d.synchronize());
        UserDefaults again(home() + "/Preferences.json");
        EXPECT_EQ(again.integerForKey("themeIndex"), 4);
    }
}

TEST_F(StorageTest, LooseReadingsFollowFoundation) {
    auto& d = UserDefaults::standard();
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
    EXPECT_EQ(FileManager::contentsAtPath(path), "new contents");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(documents())) (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(StorageTest, CopyRefusesToOverwriteAndReportsMissingSource) {
    std::string a = documents() + "/a", b = documents() + "/b";
    std::string error;
    EXPECT_FALSE(FileManager::copyItemAtPath(a, b, &error));
    EXPECT_FALSE(error.empty());
    writeFile(a, "A");
    writeFile(b, "B");
    EXPECT_FALSE(FileManager::copyItemAtPath(a, b));
    EXPECT_EQ(FileManager::contentsAtPath(b), "B");
    ASSERT_TRUE(FileManager::removeItemAtPath(b));
    EXPECT_TRUE(FileManager::copyItemAtPath(a, b));
    EXPECT_EQ(FileManager::contentsAtPath(b), "A");
}

TEST_F(StorageTest, DocumentsFolderFollowsTheHomeFolder) {
    EXPECT_EQ(FileManager::documentsDirectory(), home() + "/Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home() + "/Documents"));
}

TEST_F(StorageTest, BundleFindsResourcesAndOverlaysInfo) {
    auto& bundle = platform::Bundle::main();
    EXPECT_TRUE(bundle.pathForResource("Info", "json").has_value());
    EXPECT_FALSE(bundle.pathForResource("no-such-resource", "png").has_value());
    EXPECT_FALSE(bundle.pathForResource("../Info", "json").has_value());
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora");

    writeFile(home() + "/overlay.json",
              R"({"CFBundleDisplayName": "Velmora Test", "Extra": 3, "StandIn": {"QQResultCode": -4}})");
    setenv("VELMORA_INFO", (home() + "/overlay.json").c_str(), 1);
    bundle.reloadForTesting();
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora Test");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Extra").integerValue(), 3);
    EXPECT_FALSE(bundle.infoString("LeaderboardSalt").empty());  // base values stay
    platform::Value standIn = bundle.objectForInfoDictionaryKey("StandIn");
    EXPECT_EQ(standIn["QQResultCode"].integerValue(), -4);
    EXPECT_TRUE(standIn["WeChatInstalled"].boolValue());  // nested maps merge key by key

    writeFile(home() + "/overlay.json", "broken");
    bundle.reloadForTesting();
    EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Velmora");
}

TEST_F(StorageTest, NotificationsReachObserversOfTheNameUntilRemoved) {
    auto& center = platform::NotificationCenter::defaultCenter();
    int a = 0, b = 0;
    std::int64_t seen = 0;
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
    center.postNotificationName("timerIntervalChanged", Value(3));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}
