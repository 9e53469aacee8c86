/*
 * Drives the application's launch and its callbacks. The constructor registers the application's
 * classes. didFinishLaunchingWithOptions then configures the SDKs from the bundle's info strings,
 * builds the window and navigation stack, starts loading the interstitial, asks for notification
 * permission and puts a default server list in the documents if none is there. When the ad arrives
 * it is presented over rootNavCtrl_, and a countdown timer hops back to the main queue to dismiss
 * it. URLs from either open hook pass through routeURL, which offers them to each SDK in turn.
 */
#include "app/AppDelegate.h"

#include <cstdlib>

#include "app/AppNames.h"
#include "common/CommonNames.h"
#include "game/GameClasses.h"
#include "leaderboard/LeaderboardClasses.h"
#include "leaderboard/LeaderboardSalt.h"
#include "monitor/MonitorClasses.h"
#include "monitor/ServerListClasses.h"
#include "monitor/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/sdk/AdRequest.h"
#include "platform/sdk/PushService.h"
#include "platform/sdk/RatingPrompt.h"
#include "platform/sdk/RequestConfig.h"
#include "platform/sdk/SdkClasses.h"
#include "platform/sdk/TencentOAuth.h"
#include "platform/sdk/WeChatApi.h"
#include "platform/sdk/WeiboSDK.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "settings/SettingsClasses.h"

using platform::Application;
using platform::Bundle;
using platform::NSLog;

// Runs when main builds the delegate, before Shell::run, so the classes are registered before
// didFinishLaunchingWithOptions loads any storyboard; the game-screen factory is set right after
// the monitor classes.
AppDelegate::AppDelegate() {
    platform::registerSdkClasses();
    registerMonitorClasses();
    registerServerListClasses();
    ViewController::setGameScreenFactory(gameScreenFactory());
    registerSettingsClasses();
    registerLeaderboardClasses();
}

bool AppDelegate::didFinishLaunchingWithOptions(Application& application, const platform::Value& launchOptions) {
    auto& bundle = Bundle::main();
    platform::RequestConfig::setBaseUrl(bundle.infoString("LeaderboardBaseURL"));
    LeaderboardSalt::verify();
    platform::WeChatApi::registerApp(bundle.infoString("WeChatAppID"));
    platform::WeiboSDK::enableDebugMode(true);
    platform::WeiboSDK::registerApp(bundle.infoString("WeiboAppKey"));

    // Built before the interstitial starts loading, because interstitialDidReceiveAd presents from
    // rootNavCtrl_, which showMainScreen sets.
    showMainScreen();
    createAndLoadInterstitial();
    askForNotificationPermission(application);
    platform::PushService::registerChannel(launchOptions, bundle.infoString("PushAPIKey"),
                                           platform::PushMode::Production, std::nullopt, std::nullopt, std::nullopt,
                                           false);
    writeFirstLaunchDefaults();

    auto prompt = platform::RatingPrompt::sharedInstance();
    prompt->setDaysUntilPrompt(5.0);
    prompt->setUsesUntilPrompt(15);

    application.setIdleTimerDisabled(true);
    auto& session = platform::AudioSession::sharedInstance();
    session.setCategory(platform::AudioSessionCategory::Playback);
    session.setActive(true);

    ensureServerCatalogue();
    return true;
}

void AppDelegate::showMainScreen() {
    window_ = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    auto storyboard = platform::Storyboard::storyboardWithName("MainView");
    auto mainScreen = storyboard->instantiateViewControllerWithIdentifier("ViewController");
    rootNavCtrl_ = std::make_shared<platform::NavigationController>(mainScreen);
    window_->setRootViewController(rootNavCtrl_);
    window_->makeKeyAndVisible();
}

void AppDelegate::askForNotificationPermission(Application& application) {
    const unsigned types =
        platform::UserNotificationTypeBadge | platform::UserNotificationTypeSound | platform::UserNotificationTypeAlert;
    // strtod reads only the leading number: "7.1.2" gives 7.1 and takes the older call, "8.0"
    // gives 8.0 and takes the settings call, and a string with no leading number gives 0 and takes
    // the older call.
    const double version = std::strtod(application.systemVersion().c_str(), nullptr);
    if (version >= 8.0) {
        // On this path the remote registration follows in didRegisterUserNotificationSettings.
        application.registerUserNotificationSettings({types, {}});
    } else {
        application.registerForRemoteNotificationTypes(types);
    }
}

void AppDelegate::writeFirstLaunchDefaults() {
    auto& defaults = platform::UserDefaults::standard();
    // Once the flag is set this returns at once, so the alert sound under kAlertSoundKey is
    // written on the first launch only and a later value there is kept.
    if (defaults.boolForKey(kFirstUseKey)) return;
    defaults.setBool(true, kFirstUseKey);
    defaults.setObject(platform::Value("alert1"), kAlertSoundKey);
}

void AppDelegate::ensureServerCatalogue() {
    const std::string path = platform::FileManager::documentPath("serverlist.ini");
    // An existing copy in the documents is never replaced here, so a catalogue written there later
    // survives relaunches.
    if (platform::FileManager::fileExistsAtPath(path)) return;
    if (auto resource = Bundle::main().pathForResource("serverlist", "ini")) {
        platform::FileManager::copyItemAtPath(*resource, path);
    }
    NSLog("服务器列表文件不存在，创建默认列表");
}

// Push notifications

void AppDelegate::didRegisterUserNotificationSettings(Application& application,
                                                      const platform::UserNotificationSettings&) {
    application.registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(Application&, const platform::Data& deviceToken) {
    // The token is handed over before the bind; the bind result is logged only when it is not
    // none, and the handler's second argument is ignored.
    platform::PushService::registerDeviceToken(deviceToken);
    platform::PushService::bindChannelWithCompleteHandler(
        [](const platform::Value& result, const std::optional<std::string>&) {
            if (result.isNone()) return;
            NSLog("%@ ---> %@", "bindChannelWithCompleteHandler", result.toJson());
        });
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& error) {
    NSLog("DeviceToken 获取失败，原因：%@", error);
}

void AppDelegate::didReceiveRemoteNotification(Application&, const platform::Value& userInfo) {
    NSLog("收到推送%@", userInfo.toJson());
}

// Incoming URLs

bool AppDelegate::openURL(Application&, const std::string& url, const std::optional<std::string>&,
                          const platform::Value&) {
    return routeURL(url);
}

bool AppDelegate::handleOpenURL(Application&, const std::string& url) { return routeURL(url); }

// Offers the URL to Tencent OAuth, then WeChat, then Weibo, and stops at the first that claims it;
// a URL none accepts yields false.
bool AppDelegate::routeURL(const std::string& url) {
    if (platform::TencentOAuth::HandleOpenURL(url)) return true;
    if (platform::WeChatApi::handleOpenURL(url, weak_from_this())) return true;
    return platform::WeiboSDK::handleOpenURL(url, weak_from_this());
}

// The full-screen advertisement

void AppDelegate::createAndLoadInterstitial() {
    interstitial_ = platform::AdInterstitial::create(Bundle::main().infoString("AdInterstitialUnitID"));
    interstitial_->setDelegate(weak_from_this());
    interstitial_->loadRequest(platform::AdRequest::request());
}

void AppDelegate::interstitialDidReceiveAd(platform::AdInterstitial& ad) {
    // An ad that is not ready is dropped, with no presentation and no countdown.
    if (!ad.isReady()) return;
    ad.presentFromRootViewController(rootNavCtrl_);
    startAdvertisementCountdown();
}

void AppDelegate::startAdvertisementCountdown() {
    auto timer = platform::DispatchSourceTimer::create(platform::DispatchQueue::global());
    // Shared by the handler's copies of the closure: with kAdvertisementSeconds at 5, the
    // handler's first five runs only count it from 5 to 0, and the sixth cancels the timer and
    // asks for the dismissal.
    auto counter = std::make_shared<int>(kAdvertisementSeconds);
    std::weak_ptr<platform::DispatchSourceTimer> weakTimer = timer;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    timer->setTimer(0, 1'000'000'000ull, 0);
    timer->setEventHandler([counter, weakTimer, weak] {
        if (*counter > 0) {
            *counter -= 1;
            return;
        }
        // Timer and delegate are held weakly, so the handler keeps neither alive; the dismissal is
        // posted to the main queue because the handler runs on the global queue.
        if (auto source = weakTimer.lock()) source->cancel();
        platform::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->dismissAdvertisement();
        });
    });
    timer->resume();
}

void AppDelegate::dismissAdvertisement() {
    // Only the advertisement goes: once the player has closed it, whatever is presented now
    // (the server-selection screen, say) belongs to the player.
    auto page = interstitial_ ? interstitial_->presentedViewController() : nullptr;
    // A null page, with no interstitial or nothing presented by it, leaves everything in place.
    if (page && rootNavCtrl_->presentedViewController() == page) rootNavCtrl_->dismissViewControllerAnimated(true);
}

void AppDelegate::didFailToReceiveAdWithError(platform::AdInterstitial&, const platform::AdRequestError& error) {
    NSLog("interstitial didFailToReceiveAdWithError: %@", error.localizedDescription);
}

void AppDelegate::interstitialDidDismissScreen(platform::AdInterstitial&) { NSLog("interstitialDidDismissScreen"); }
