/*
 * Counts live authorisation objects with an atomic counter, raised in the constructor and lowered
 * in the destructor. HandleOpenURL decides whether a URL belongs to QQ by its scheme.
 */
#include "platform/sdk/TencentOAuth.h"

#include <atomic>

#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/StandInSettings.h"
#include "platform/sdk/URLScheme.h"

namespace platform {

namespace {
std::atomic<int> gLive{0};
}  // namespace

TencentOAuth::TencentOAuth(std::string appId, std::weak_ptr<TencentSessionDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)) {
    ++gLive;
    SdkCallLog::record("QQ", "initWithAppId", {appId_});
}

TencentOAuth::~TencentOAuth() { --gLive; }

int TencentOAuth::liveCount() { return gLive; }

bool TencentOAuth::HandleOpenURL(const std::string& url) {
    std::string appId = StandInSettings::info("QQAppID");
    // With QQAppID "123", only URLs whose scheme is "tencent123", in any case, are accepted;
    // without a QQAppID every URL is declined.
    bool accepted = !appId.empty() && urlHasScheme(url, "tencent" + appId);
    SdkCallLog::record("QQ", "HandleOpenURL", {url, accepted ? "accepted" : "declined"});
    return accepted;
}

}  // namespace platform
