/*
 * Declares the hooks Application calls on its delegate. Each hook has a default body, so a
 * delegate overrides only the ones it needs.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class Application;
struct UserNotificationSettings;

// The hooks the application object calls on its delegate, all on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The default accepts the launch. Returning false makes Application::launch return false,
    // though applicationDidBecomeActive is still called after it.
    virtual bool didFinishLaunchingWithOptions(Application& application, const Value& launchOptions) { return true; }
    virtual void didRegisterUserNotificationSettings(Application& application,
                                                     const UserNotificationSettings& settings) {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application& application, const Data& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application& application, const std::string& error) {}
    virtual void didReceiveRemoteNotification(Application& application, const Value& userInfo) {}
    // Both open-link hooks decline by default, returning false.
    virtual bool openURL(Application& application, const std::string& url,
                         const std::optional<std::string>& sourceApplication, const Value& annotation) {
        return false;
    }
    virtual bool handleOpenURL(Application& application, const std::string& url) { return false; }

    virtual void applicationWillResignActive(Application& application) {}
    virtual void applicationDidEnterBackground(Application& application) {}
    virtual void applicationWillEnterForeground(Application& application) {}
    virtual void applicationDidBecomeActive(Application& application) {}
    virtual void applicationWillTerminate(Application& application) {}
};

}  // namespace platform
