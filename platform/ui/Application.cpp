/*
 * Runs the single application object: it starts the delegate up, records notification
 * registrations and opened links, and answers the registrations on the main queue. The delegate is
 * read again whenever a queued answer runs, so the delegate set at that moment hears it.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"

namespace platform {

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

bool Application::launch(const Value& launchOptions) {
    // The local copy keeps the delegate alive even if a hook replaces it.
    auto delegate = delegate_;
    // With no delegate there is no launch and no active call.
    if (!delegate) return false;
    bool result = delegate->didFinishLaunchingWithOptions(*this, launchOptions);
    delegate->applicationDidBecomeActive(*this);
    return result;
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings) {
    notificationSettings_ = settings;
    // The settings are stored at once, but the delegate hears about them only on a later pass of
    // the main queue.
    DispatchQueue::main().async([this, settings] {
        if (auto delegate = delegate_) delegate->didRegisterUserNotificationSettings(*this, settings);
    });
}

void Application::registerForRemoteNotifications() {
    // Every call is counted and answered on its own, so two calls give two delegate calls.
    ++remoteRegistrations_;
    answerRemoteRegistration();
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    remoteTypes_ = types;
    ++remoteRegistrations_;
    answerRemoteRegistration();
}

void Application::answerRemoteRegistration() {
    DispatchQueue::main().async([this] {
        if (auto delegate = delegate_) delegate->didRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken());
    });
}

Data Application::deviceToken() {
    Data token;
    // The token is computed from the byte position alone, so it is the same 32 bytes on every
    // call.
    for (int i = 0; i < 32; ++i) token.push_back(static_cast<std::uint8_t>((i * 37 + 11) & 0xFF));
    return token;
}

bool Application::openURL(const std::string& url) {
    if (url.empty()) return false;
    openedURLs_.push_back(url);
    DebugConsole::log("Application: open " + url);
    return true;
}

std::string Application::systemVersion() const {
    auto version = Bundle::main().objectForInfoDictionaryKey("SystemVersion").stringValue();
    // Falls back to a fixed built-in version when the key is absent or not a string.
    return version.value_or("9.3");
}

void Application::resetForTesting() {
    delegate_.reset();
    keyWindow_.reset();
    idleTimerDisabled_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    notificationSettings_.reset();
    remoteRegistrations_ = 0;
    remoteTypes_.reset();
    openedURLs_.clear();
}

}  // namespace platform
