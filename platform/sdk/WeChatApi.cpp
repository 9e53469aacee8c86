/*
 * Holds the registered WeChat identifier under a mutex, and sendReq and handleOpenURL read it back
 * through registeredAppId. Installation and API support come from StandIn settings, both true when
 * missing. Every call is recorded in SdkCallLog.
 */
#include "platform/sdk/WeChatApi.h"

#include <mutex>

#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"
#include "platform/sdk/URLScheme.h"

namespace platform {

namespace {
std::mutex gMutex;
std::string gAppId;
}  // namespace

bool WeChatApi::registerApp(const std::string& appId) {
    {
        std::lock_guard lock(gMutex);
        // The identifier is stored even when empty, so an empty registration clears an earlier
        // one.
        gAppId = appId;
    }
    SdkCallLog::record("WeChat", "registerApp", {appId});
    return !appId.empty();
}

std::string WeChatApi::registeredAppId() {
    std::lock_guard lock(gMutex);
    return gAppId;
}

void WeChatApi::resetForTesting() {
    std::lock_guard lock(gMutex);
    gAppId.clear();
}

bool WeChatApi::isWXAppInstalled() { return StandInSettings::boolAnswer("WeChatInstalled", true); }

bool WeChatApi::isWXAppSupportApi() {
    return isWXAppInstalled() && StandInSettings::boolAnswer("WeChatSupportsApi", true);
}

bool WeChatApi::sendReq(const WeChatSendMessageRequest& request) {
    // A message without a media object logs an empty link.
    std::string link = request.message.mediaObject ? request.message.mediaObject->webpageUrl : std::string();
    SdkCallLog::record("WeChat", "sendReq",
                       {std::to_string(request.scene), request.message.title, request.message.description, link,
                        request.message.mediaTagName, request.bText ? request.text : std::string()});
    // The request is logged even when it is not sent, for example before any registration.
    return !registeredAppId().empty() && isWXAppSupportApi();
}

bool WeChatApi::handleOpenURL(const std::string& url, std::weak_ptr<WeChatApiDelegate> delegate) {
    // The registered identifier is the scheme; with none registered, urlHasScheme declines every
    // URL.
    bool accepted = urlHasScheme(url, registeredAppId());
    SdkCallLog::record("WeChat", "handleOpenURL", {url, accepted ? "accepted" : "declined"});
    // A URL under our scheme is WeChat's answer to what we sent.
    if (auto listener = delegate.lock(); accepted && listener) listener->onResp(0);
    return accepted;
}

}  // namespace platform
