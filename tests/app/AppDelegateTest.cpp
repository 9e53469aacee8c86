/*
 * Tests application launch and the app delegate's callbacks against the platform's test doubles.
 * SdkCallLog records each outside-service call with its arguments in order, a manual clock
 * advanced by advance() drives timers and animations, and ResourceOverlay swaps in the info
 * settings and a storyboard. Each test launches a fresh AppDelegate through launch(), then checks
 * the call log, window and navigation state, user defaults, files and captured debug output.
 * TearDown must run the advertisement countdown to its end before dropping the delegate.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/AppNames.h"
#include "common/CommonNames.h"
#include "monitor/RZDBManager.h"
#include "monitor/ServerCatalogue.h"
#include "monitor/ServerListScreen.h"
#include "monitor/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/sdk/PushService.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/WeChatApi.h"
#include "platform/sdk/WeiboSDK.h"
#include "platform/shell/StatusBar.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/Storyboard.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using platform::Application;
using platform::SdkCallLog;
using platform::UserDefaults;
using platform::Value;
using platform::ValueMap;

namespace {

// Stands in for the server-selection screen, which the main screen presents by identifier.
class SelectionScreen : public platform::ViewController, public ServerListScreen {
public:
    // Ignores the delegate; the tests only need a controller the main screen can present.
    void setDelegate(std::weak_ptr<ServerListViewControllDelegate>) override {}
    std::string className() const override { return "SelectionScreen"; }
};

class AppDelegateTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        // Makes SelectionScreen constructible by name; the storyboard overlay below names it for
        // the ServerListViewController scene.
        platform::Storyboard::registerController("SelectionScreen", [] { return std::make_shared<SelectionScreen>(); });
        velmora::test::ResourceOverlay::useStoryboardWithScenes(home() + "/resources", {"ServerListViewController"},
                                                                "SelectionScreen");
    }

    void TearDown() override {
        // A countdown keeps itself until it ends: let it end.
        if (delegate) advance(AppDelegate::kAdvertisementSeconds + 1);
        delegate.reset();
        VelmoraTest::TearDown();
    }

    void setInfo(ValueMap settings) {
        velmora::test::ResourceOverlay::setInfo(home() + "/info.json", Value(std::move(settings)));
    }
    // Nests the answers under the StandIn key of the info settings, for example AdvertisementReady
    // set to false.
    void setStandIn(ValueMap answers) { setInfo({{"StandIn", Value(std::move(answers))}}); }

    void launch() {
        delegate = std::make_shared<AppDelegate>();
        Application::sharedApplication().setDelegate(delegate);
        // An ASSERT inside a void helper only returns from the helper, so the calling test keeps
        // running after a failed launch.
        ASSERT_TRUE(Application::sharedApplication().launch());
    }

    static std::vector<std::string> callNames() { return SdkCallLog::names(); }
    // Number of times the named call appears in the log since its last reset.
    static long count(const std::string& name) {
        auto names = callNames();
        return std::count(names.begin(), names.end(), name);
    }
    // Whatever the root navigation controller currently presents, or null; both the advertisement
    // and the selection screen show up here.
    std::shared_ptr<platform::ViewController> presented() const {
        return delegate->rootNavCtrl()->presentedViewController();
    }
    std::string catalogue() const { return platform::FileManager::documentPath("serverlist.ini"); }

    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, StartUpRunsItsStepsInOrder) {
    launch();
    auto& bundle = platform::Bundle::main();

    // The outside services, in order; the banner is the main screen's, loaded with its view
    // when the window is shown (step 5), before the full-screen advertisement (step 6).
    const std::vector<std::string> expected = {
        "Request.setBaseUrl",        "WeChat.registerApp",       "Weibo.enableDebugMode",       "Weibo.registerApp",
        "Ads.bannerLoadRequest",     "Ads.interstitialCreate",   "Ads.interstitialLoadRequest", "Push.registerChannel",
        "Rating.setDaysUntilPrompt", "Rating.setUsesUntilPrompt"};
    // Exact equality, so any extra, missing or reordered service call fails the test.
    EXPECT_EQ(callNames(), expected);
    auto calls = SdkCallLog::calls();
    // Indices follow the expected list: 0 is the base URL, 1 WeChat, 2 and 3 Weibo, 5 the
    // interstitial unit, 7 push, and 8 and 9 the rating thresholds of 5 days and 15 uses.
    EXPECT_EQ(calls[0].arguments[0], bundle.infoString("LeaderboardBaseURL"));
    EXPECT_EQ(calls[1].arguments[0], bundle.infoString("WeChatAppID"));
    EXPECT_EQ(calls[2].arguments[0], "true");
    EXPECT_EQ(calls[3].arguments[0], bundle.infoString("WeiboAppKey"));
    EXPECT_EQ(calls[5].arguments[0], bundle.infoString("AdInterstitialUnitID"));
    EXPECT_EQ(calls[7].arguments,
              (std::vector<std::string>{bundle.infoString("PushAPIKey"), "production", "", "", "", "quiet"}));
    EXPECT_EQ(calls[8].arguments[0], "5");
    EXPECT_EQ(calls[9].arguments[0], "15");

    // The window with the main screen at the root of the navigation controller.
    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isShown());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->frame(), platform::Screen::mainScreen().bounds());
    EXPECT_EQ(window->rootViewController(), delegate->rootNavCtrl());
    auto root = delegate->rootNavCtrl()->viewControllers();
    ASSERT_EQ(root.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ViewController>(root[0]));

    // The rest of the sequence.
    auto& application = Application::sharedApplication();
    ASSERT_TRUE(application.registeredNotificationSettings());
    EXPECT_EQ(application.registeredNotificationSettings()->types, 7u);
    EXPECT_TRUE(application.registeredNotificationSettings()->categories.empty());
    // First-launch defaults: the first-use flag is set and the alert sound is seeded with alert1.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kFirstUseKey));
    EXPECT_EQ(UserDefaults::standard().stringForKey(kAlertSoundKey), "alert1");
    EXPECT_TRUE(application.isIdleTimerDisabled());
    EXPECT_EQ(platform::AudioSession::sharedInstance().category(), platform::AudioSessionCategory::Playback);
    EXPECT_TRUE(platform::AudioSession::sharedInstance().isActive());
    // No catalogue existed in the documents folder, so launch created one and logged that.
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(catalogue()));
    EXPECT_TRUE(logged("服务器列表文件不存在，创建默认列表"));

    // The first-launch values are not flushed at once.
    auto stored = platform::FileManager::contentsAtPath(UserDefaults::standard().path(), UserDefaults::kMaxFileBytes);
    // Passes if the defaults file is absent or does not yet contain the first-use key.
    EXPECT_TRUE(!stored || stored->find(kFirstUseKey) == std::string::npos);
}

TEST_F(AppDelegateTest, KeysNeverReachTheDebugConsole) {
    launch();
    advance(10);  // advertisement, push registration and binding included
    auto& bundle = platform::Bundle::main();
    for (const char* key : {"WeChatAppID", "QQAppID", "WeiboAppKey", "PushAPIKey", "LeaderboardSalt"}) {
        const std::string value = bundle.infoString(key);
        // An empty value would be found at position 0 of every line and fail every check, so it is
        // rejected here first.
        ASSERT_FALSE(value.empty()) << key;
        for (const auto& line : platform::DebugConsole::captured())
            EXPECT_EQ(line.find(value), std::string::npos) << key << " in: " << line;
    }
}

TEST_F(AppDelegateTest, LaterLaunchesKeepChoicesAndCatalogue) {
    // Values a previous launch leaves behind: an empty alert sound must survive rather than be
    // replaced by alert1.
    UserDefaults::standard().setBool(true, kFirstUseKey);
    UserDefaults::standard().setObject(Value(""), kAlertSoundKey);
    writeFile(catalogue(), "downloaded catalogue");
    launch();
    EXPECT_EQ(UserDefaults::standard().stringForKey(kAlertSoundKey), "");
    EXPECT_EQ(platform::FileManager::contentsAtPath(catalogue(), ServerCatalogue::kMaxFileBytes),
              "downloaded catalogue");
    EXPECT_FALSE(logged("服务器列表文件不存在，创建默认列表"));

    // With the catalogue deleted, a fresh launch must copy the bundled serverlist.ini byte for
    // byte.
    platform::FileManager::removeItemAtPath(catalogue());
    // The shared application is reset before each relaunch in this file.
    Application::sharedApplication().resetForTesting();
    launch();
    auto copied = platform::FileManager::contentsAtPath(catalogue(), ServerCatalogue::kMaxFileBytes);
    auto resource = platform::Bundle::main().pathForResource("serverlist", "ini");
    ASSERT_TRUE(copied && resource);
    EXPECT_EQ(copied, platform::FileManager::contentsAtPath(*resource, ServerCatalogue::kMaxFileBytes));
    EXPECT_TRUE(logged("服务器列表文件不存在，创建默认列表"));
}

TEST_F(AppDelegateTest, NotificationPermissionBySystemVersion) {
    // Below version 8, remote notification types are registered directly and at once, with no
    // settings object.
    setInfo({{"SystemVersion", Value("7.1")}});
    launch();
    auto& application = Application::sharedApplication();
    EXPECT_FALSE(application.registeredNotificationSettings());
    EXPECT_EQ(application.remoteNotificationTypes(), 7u);
    EXPECT_EQ(application.remoteNotificationRegistrations(), 1);

    Application::sharedApplication().resetForTesting();
    setInfo({{"SystemVersion", Value("8.0")}});
    launch();
    EXPECT_TRUE(application.registeredNotificationSettings());
    EXPECT_EQ(application.remoteNotificationRegistrations(), 0);  // only in the settings callback
    // One clock step lets the settings callback run, and it then registers exactly once.
    advance(0.01);
    EXPECT_EQ(application.remoteNotificationRegistrations(), 1);
    EXPECT_FALSE(application.remoteNotificationTypes());
}

TEST_F(AppDelegateTest, DeviceTokenGoesToPushServiceWhichBindsTheChannel) {
    launch();
    advance(0.01);  // settings registered, token handed over
    advance(0.01);  // bind answered
    EXPECT_EQ(count("Push.registerDeviceToken"), 1);
    EXPECT_EQ(count("Push.bindChannel"), 1);
    EXPECT_TRUE(logged("bindChannelWithCompleteHandler ---> "));

    // A bind without a result logs nothing.
    platform::DebugConsole::stopCapture();
    platform::DebugConsole::startCapture();
    platform::PushService::resetForTesting();
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(Application::sharedApplication(), {});
    advance(0.01);
    EXPECT_FALSE(logged("bindChannelWithCompleteHandler"));

    // Failures and received payloads are only logged; the payload appears with its quoted key and
    // value.
    delegate->didFailToRegisterForRemoteNotificationsWithError(Application::sharedApplication(), "no service");
    EXPECT_TRUE(logged("DeviceToken 获取失败，原因：no service"));
    delegate->didReceiveRemoteNotification(Application::sharedApplication(), Value(ValueMap{{"aps", "hi"}}));
    EXPECT_TRUE(logged("收到推送"));
    EXPECT_TRUE(logged("\"aps\": \"hi\""));
}

TEST_F(AppDelegateTest, AdvertisementIsShownAndClosedAfterFiveSeconds) {
    launch();
    advance(0.01);
    auto page = presented();
    ASSERT_TRUE(page);
    // The page the root navigation controller presents must be the same object the interstitial
    // reports presenting.
    EXPECT_EQ(page, delegate->interstitial()->presentedViewController());
    // Once up, the page is dark to the top: the clock over it is drawn light.
    constexpr double kSlide = platform::ViewController::kTransitionDuration;
    advance(kSlide);
    EXPECT_EQ(platform::StatusBar::styleFor(*delegate->window()), platform::StatusBarStyle::LightContent);

    // The clock now stands at 0.01 + 4.9 = 4.91 seconds after launch, and the page must still be
    // up.
    advance(4.9 - kSlide);
    EXPECT_EQ(presented(), page);
    advance(0.2);  // the sixth tick ends the countdown
    // Half a second covers the dismissal animation before the check.
    advance(0.5);
    EXPECT_FALSE(presented());
    EXPECT_TRUE(logged("interstitialDidDismissScreen"));
    // Dismissal must not trigger a second load request.
    EXPECT_EQ(count("Ads.interstitialLoadRequest"), 1);
}

TEST_F(AppDelegateTest, AdvertisementNotReadyIsNeverShown) {
    // With the ad reported expired, the present call is never made.
    setStandIn({{"AdvertisementExpired", true}});
    launch();
    advance(10);
    EXPECT_FALSE(presented());
    EXPECT_EQ(count("Ads.interstitialPresent"), 0);
}

TEST_F(AppDelegateTest, FailedAdvertisementIsLoggedAndNotRequestedAgain) {
    // A load failure is logged with its error text and not retried within the ten seconds.
    setStandIn({{"AdvertisementReady", false}});
    launch();
    advance(10);
    EXPECT_FALSE(presented());
    EXPECT_TRUE(logged("interstitial didFailToReceiveAdWithError: Request Error: No ad to show."));
    EXPECT_EQ(count("Ads.interstitialLoadRequest"), 1);
}

// The player closes the advertisement after 2 seconds; the countdown's end leaves alone
// whatever is presented then.
TEST_F(AppDelegateTest, CountdownEndLeavesScreensThePlayerOpened) {
    // Each pass resets the application, so the two runs share no state.
    for (bool openSelection : {false, true}) {
        SCOPED_TRACE(openSelection);
        Application::sharedApplication().resetForTesting();
        launch();
        advance(0.01);
        auto page = presented();
        ASSERT_TRUE(page);
        advance(2.0);
        std::shared_ptr<platform::Button> close;
        // The last Button among the page's subviews is taken as the close button, then checked by
        // its title.
        for (const auto& sub : page->view()->subviews())
            if (auto button = std::dynamic_pointer_cast<platform::Button>(sub)) close = button;
        ASSERT_TRUE(close);
        EXPECT_EQ(close->currentTitle(), "关闭");
        close->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(0.5);
        EXPECT_FALSE(presented());
        EXPECT_TRUE(logged("interstitialDidDismissScreen"));

        if (openSelection) {
            // The main screen's left bar button opens the selection screen; the half-second step
            // lets it finish presenting.
            auto mainScreen = delegate->rootNavCtrl()->viewControllers().front();
            mainScreen->navigationItem()->leftBarButtonItem()->perform();
            advance(0.5);
            ASSERT_TRUE(presented());
        }
        auto before = presented();
        // The clock reaches 6.51 seconds, or 7.01 with the selection screen, which is past the
        // countdown's end.
        advance(4.0);  // well past the end of the countdown
        EXPECT_EQ(presented(), before);
    }
}

TEST_F(AppDelegateTest, IncomingURLsGoToTheFirstServiceThatTakesThem) {
    launch();
    auto& bundle = platform::Bundle::main();
    auto& application = Application::sharedApplication();
    struct Case {
        std::string url;
        bool accepted;
        std::vector<std::string> offeredTo;
    };
    // Handlers are tried in the order QQ, WeChat, Weibo, and each case lists the calls up to the
    // first that accepts; an unrelated URL reaches all three and is refused.
    const Case cases[] = {
        {"tencent" + bundle.infoString("QQAppID") + "://response", true, {"QQ.HandleOpenURL"}},
        {bundle.infoString("WeChatAppID") + "://platformId=wechat", true, {"QQ.HandleOpenURL", "WeChat.handleOpenURL"}},
        {"wb" + bundle.infoString("WeiboAppKey") + "://response",
         true,
         {"QQ.HandleOpenURL", "WeChat.handleOpenURL", "Weibo.handleOpenURL"}},
        {"https://elsewhere.example/page", false, {"QQ.HandleOpenURL", "WeChat.handleOpenURL", "Weibo.handleOpenURL"}},
    };
    for (const auto& c : cases) {
        // Hook 0 is the open-URL callback with a source application and hook 1 the single-URL
        // callback; both must route alike.
        for (int hook = 0; hook < 2; ++hook) {
            // Cleared before each call, so callNames shows only this URL's offers.
            SdkCallLog::resetForTesting();
            bool accepted = hook == 0 ? delegate->openURL(application, c.url, std::string("com.other"), Value())
                                      : delegate->handleOpenURL(application, c.url);
            EXPECT_EQ(accepted, c.accepted) << c.url;
            EXPECT_EQ(callNames(), c.offeredTo) << c.url;
        }
    }
}

}  // namespace
