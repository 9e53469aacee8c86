/*
 * Holds the registered Weibo key and a debug flag under one mutex. registerApp stores the key, and
 * sendRequest and handleOpenURL read it back. StandIn/WeiboInstalled decides whether Weibo is
 * there, true when missing, and handleOpenURL accepts only the scheme "wb" plus the key. debugLog
 * writes to the debug console only while debug mode is on, and its texts never include the key.
 */
#include "platform/sdk/WeiboSDK.h"

#include <mutex>

#include "platform/foundation/DebugConsole.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"
#include "platform/sdk/URLScheme.h"
#include "platform/ui/Application.h"

namespace platform {

namespace {
std::mutex gMutex;
std::string gAppKey;
bool gDebug = false;
}  // namespace

void WeiboSDK::enableDebugMode(bool enabled) {
    {
        std::lock_guard lock(gMutex);
        gDebug = enabled;
    }
    SdkCallLog::record("Weibo", "enableDebugMode", {enabled ? "true" : "false"});
}

bool WeiboSDK::isDebugMode() {
    std::lock_guard lock(gMutex);
    return gDebug;
}

// isDebugMode takes gMutex itself, so debugLog must not be called while gMutex is held.
void WeiboSDK::debugLog(const std::string& line) {
    if (isDebugMode()) DebugConsole::log("WeiboSDK: " + line);
}

bool WeiboSDK::registerApp(const std::string& appKey) {
    {
        std::lock_guard lock(gMutex);
        // The key is stored even when empty, so an empty registration clears an earlier one.
        gAppKey = appKey;
    }
    SdkCallLog::record("Weibo", "registerApp", {appKey});
    debugLog(appKey.empty() ? "registration without a key" : "application registered");
    return !appKey.empty();
}

std::string WeiboSDK::registeredAppKey() {
    std::lock_guard lock(gMutex);
    return gAppKey;
}

void WeiboSDK::resetForTesting() {
    std::lock_guard lock(gMutex);
    gAppKey.clear();
    gDebug = false;
}

bool WeiboSDK::isWeiboAppInstalled() { return StandInSettings::boolAnswer("WeiboInstalled", true); }

bool WeiboSDK::sendRequest(const WeiboSendMessageRequest& request) {
    const auto& auth = request.authRequest;
    SdkCallLog::record(
        "Weibo", "sendRequest",
        {request.message.text, auth ? auth->redirectURI : std::string(), auth ? auth->scope : std::string(),
         request.shouldOpenWeiboAppInstallPageIfNotInstalled ? "installPage" : ""});
    if (isWeiboAppInstalled()) {
        debugLog("message handed to Weibo");
        // When Weibo is installed but no key is registered, the result is false, though the
        // request was still logged.
        return !registeredAppKey().empty();
    }
    debugLog("Weibo is not installed");
    if (request.shouldOpenWeiboAppInstallPageIfNotInstalled) {
        std::string page = StandInSettings::info("WeiboInstallURL");
        SdkCallLog::record("Weibo", "openInstallPage", {page});
        // Opening the install page is logged even when the setting is empty and nothing opens.
        if (!page.empty()) Application::sharedApplication().openURL(page);
    }
    return false;
}

bool WeiboSDK::handleOpenURL(const std::string& url, const std::weak_ptr<WeiboSDKDelegate>& delegate) {
    std::string key = registeredAppKey();
    // With the key "abc", only URLs whose scheme is "wbabc", in any case, are accepted.
    bool accepted = !key.empty() && urlHasScheme(url, "wb" + key);
    SdkCallLog::record("Weibo", "handleOpenURL", {url, accepted ? "accepted" : "declined"});
    // A URL under our scheme is Weibo's answer to what we sent.
    if (auto listener = delegate.lock(); accepted && listener) listener->didReceiveWeiboResponse(0);
    return accepted;
}

}  // namespace platform
