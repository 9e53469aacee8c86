/*
 * Declares the delegate that main hands to the application, which also takes the callbacks of the
 * interstitial and of the sharing SDKs. The three shared fields are filled during
 * didFinishLaunchingWithOptions and are null before it; the private helpers are its steps and the
 * timer's target. Because weak_from_this() is given to the ad, the SDKs and the timer, the object
 * needs a shared_ptr owner, as main's make_shared gives it; without one those weak pointers are
 * empty.
 */
#pragma once

#include <memory>

#include "platform/sdk/AdInterstitial.h"
#include "platform/sdk/AdInterstitialDelegate.h"
#include "platform/sdk/WeChatApiDelegate.h"
#include "platform/sdk/WeiboSDKDelegate.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

// Starts the application: the launch sequence, the one full-screen advertisement of the launch
// with its countdown, the push registration, and the routing of URLs handed to the application.
// Every other life-cycle hook does nothing.
class AppDelegate : public platform::ApplicationDelegate,
                    public platform::AdInterstitialDelegate,
                    public platform::WeChatApiDelegate,
                    public platform::WeiboSDKDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Makes the application's classes known to storyboards and nibs.
    AppDelegate();

    // Returns true in every case once the launch steps have run.
    bool didFinishLaunchingWithOptions(platform::Application& application,
                                       const platform::Value& launchOptions) override;
    void didRegisterUserNotificationSettings(platform::Application& application,
                                             const platform::UserNotificationSettings& settings) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                          const platform::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(platform::Application& application,
                                                          const std::string& error) override;
    void didReceiveRemoteNotification(platform::Application& application, const platform::Value& userInfo) override;
    // openURL and handleOpenURL both end in routeURL; the source application and the annotation
    // are not used.
    bool openURL(platform::Application& application, const std::string& url,
                 const std::optional<std::string>& sourceApplication, const platform::Value& annotation) override;
    bool handleOpenURL(platform::Application& application, const std::string& url) override;

    void interstitialDidReceiveAd(platform::AdInterstitial& ad) override;
    void didFailToReceiveAdWithError(platform::AdInterstitial& ad, const platform::AdRequestError& error) override;
    void interstitialDidDismissScreen(platform::AdInterstitial& ad) override;

    // Each call replaces interstitial_, so only the most recent interstitial is held here.
    void createAndLoadInterstitial();

    // Return the held pointers themselves, null until showMainScreen or createAndLoadInterstitial
    // has run.
    std::shared_ptr<platform::Window> window() const { return window_; }
    std::shared_ptr<platform::AdInterstitial> interstitial() const { return interstitial_; }
    std::shared_ptr<platform::NavigationController> rootNavCtrl() const { return rootNavCtrl_; }

    // Seconds the advertisement stays up before the application closes it.
    static constexpr int kAdvertisementSeconds = 5;

private:
    void showMainScreen();
    void askForNotificationPermission(platform::Application& application);
    void writeFirstLaunchDefaults();
    void ensureServerCatalogue();
    void startAdvertisementCountdown();
    void dismissAdvertisement();
    bool routeURL(const std::string& url);

    // This reference keeps the window alive after showMainScreen returns.
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::AdInterstitial> interstitial_;
    // The ad is presented from here, and dismissAdvertisement compares this controller's presented
    // page with the ad's.
    std::shared_ptr<platform::NavigationController> rootNavCtrl_;
};
