/*
 * Tests the shared Application's lifecycle: launch with options, notification registration
 * answered on a later main-queue pass, a log of opened links, and the system version read from the
 * bundle's information dictionary. LaunchJournal logs each delegate callback in order and chains
 * the registration steps. Launch asks for settings, the settings callback asks for remote
 * notifications, and the token callback stores the token.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;

namespace {

class LaunchJournal : public ApplicationDelegate {
public:
    std::vector<std::string> calls;
    Data token;
    bool didFinishLaunchingWithOptions(Application& app, const Value& options) override {
        // An options map without "source" would log "-".
        calls.push_back("launch " + options["source"].stringValue().value_or("-"));
        UserNotificationSettings settings;
        // These three flags together print as 7 in the settings callback.
        settings.types = UserNotificationTypeBadge | UserNotificationTypeSound | UserNotificationTypeAlert;
        app.registerUserNotificationSettings(settings);
        calls.push_back("asked");
        return true;
    }
    void didRegisterUserNotificationSettings(Application& app, const UserNotificationSettings& settings) override {
        calls.push_back("settings " + std::to_string(settings.types));
        // Asking from inside the settings callback still lets the token arrive within the same
        // advance(0) pass.
        app.registerForRemoteNotifications();
    }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const Data& deviceToken) override {
        calls.push_back("token");
        token = deviceToken;
    }
    void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
};

class ApplicationTest : public controller_test::ControllerTest {};

TEST_F(ApplicationTest, NotificationRegistrationIsAnsweredOnTheMainQueueWithADeviceToken) {
    auto& app = Application::sharedApplication();
    auto delegate = std::make_shared<LaunchJournal>();
    app.setDelegate(delegate);
    EXPECT_TRUE(app.launch(Value(ValueMap{{"source", Value("test")}})));
    // Settings are not answered synchronously: "asked" and "active" are logged during launch,
    // before any reply.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch test", "asked", "active"}));
    advance(0);
    // A single pass delivers both the settings answer and the token, in that order.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch test", "asked", "active", "settings 7", "token"}));
    EXPECT_EQ(delegate->token, Application::deviceToken());
    EXPECT_EQ(delegate->token.size(), 32u);
    EXPECT_EQ(app.remoteNotificationRegistrations(), 1);
    ASSERT_TRUE(app.registeredNotificationSettings());
    EXPECT_EQ(app.registeredNotificationSettings()->types, 7u);

    // The older form records the types it was asked for and answers the same way.
    app.registerForRemoteNotificationTypes(7);
    // Calling the older form records the types and, after a pass, logs another token.
    EXPECT_EQ(app.remoteNotificationTypes(), 7u);
    advance(0);
    EXPECT_EQ(delegate->calls.back(), "token");
}

TEST_F(ApplicationTest, OpenedLinksAreRecorded) {
    auto& app = Application::sharedApplication();
    EXPECT_TRUE(app.openURL("https://apps.korveth.example/velmora/id1"));
    // An empty link is refused and not recorded, so only the first one is in the log.
    EXPECT_FALSE(app.openURL(""));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://apps.korveth.example/velmora/id1"}));
}

TEST_F(ApplicationTest, TheSystemVersionComesFromTheInformationDictionary) {
    auto& app = Application::sharedApplication();
    EXPECT_EQ(app.systemVersion(), Bundle::main().objectForInfoDictionaryKey("SystemVersion").stringValue().value());
    // Writes a JSON overlay into the test home and points VELMORA_INFO at it, overwriting any
    // earlier value. reloadForTesting rereads the bundle, so systemVersion reflects the overlay.
    std::string overlay = home() + "/info.json";
    writeFile(overlay, R"({"SystemVersion": "7.1"})");
    setenv("VELMORA_INFO", overlay.c_str(), 1);
    Bundle::main().reloadForTesting();
    EXPECT_EQ(app.systemVersion(), "7.1");
}

}  // namespace
