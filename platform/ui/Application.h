#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"

namespace platform {

class Window;

enum class StatusBarStyle { Default = 0, LightContent = 1 };

// Notification types (bit flags as the platform numbers them).
enum UserNotificationType : unsigned {
    UserNotificationTypeNone = 0,
    UserNotificationTypeBadge = 1 << 0,
    UserNotificationTypeSound = 1 << 1,
    UserNotificationTypeAlert = 1 << 2,
};

struct UserNotificationSettings {
    unsigned types = UserNotificationTypeNone;
    std::vector<std::string> categories;
};

// The application object: its delegate, the key window, the idle timer, the status bar, the
// notification registrations (answered on the main queue, with a made-up device token: there is
// no push service here) and the links it is asked to open (recorded: there is no store
// application here).
class Application {
public:
    static Application& sharedApplication();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Start-up: the delegate's launch hook, then it becomes active. Answers the hook's result.
    bool launch(const Value& launchOptions = Value());

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }

    // Notification permission: the delegate hears back on the main queue.
    void registerUserNotificationSettings(const UserNotificationSettings& settings);
    void registerForRemoteNotifications();
    // The older form, with the types asked for.
    void registerForRemoteNotificationTypes(unsigned types);
    std::optional<UserNotificationSettings> registeredNotificationSettings() const { return notificationSettings_; }
    int remoteNotificationRegistrations() const { return remoteRegistrations_; }
    std::optional<unsigned> remoteNotificationTypes() const { return remoteTypes_; }
    // The device token handed to the delegate.
    static Data deviceToken();

    // Opening a link leaves for another application; here it is recorded. Always true for a
    // non-empty link.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const { return !url.empty(); }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    // The system version reported to the application ("SystemVersion" of Info.json).
    std::string systemVersion() const;

    // Tests: back to a fresh application object (no delegate, no window, nothing recorded).
    void resetForTesting();

private:
    Application() = default;
    void answerRemoteRegistration();

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::weak_ptr<Window> keyWindow_;
    bool idleTimerDisabled_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    std::optional<UserNotificationSettings> notificationSettings_;
    int remoteRegistrations_ = 0;
    std::optional<unsigned> remoteTypes_;
    std::vector<std::string> openedURLs_;
};

}  // namespace platform
