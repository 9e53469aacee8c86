#pragma once

#include <memory>
#include <string>

#include "platform/sdk/WeiboSDKDelegate.h"
#include "platform/sdk/WeiboSendMessageRequest.h"

namespace platform {

// The Weibo share service. Calls are recorded in SdkCallLog; whether Weibo is installed is the
// setting StandIn/WeiboInstalled. Without Weibo, a send that asks for it opens the install
// page (the setting WeiboInstallURL) through the application object. Weibo calls the application back
// under the scheme "wb" + the registered key.
class WeiboSDK {
public:
    static void enableDebugMode(bool enabled);
    static bool isDebugMode();
    static bool registerApp(const std::string& appKey);
    static bool isWeiboAppInstalled();
    // True when the message went to Weibo.
    static bool sendRequest(const WeiboSendMessageRequest& request);
    static bool handleOpenURL(const std::string& url, std::weak_ptr<WeiboSDKDelegate> delegate);

    static std::string registeredAppKey();
    // Tests: forget the registration and the debug switch.
    static void resetForTesting();

private:
    static void debugLog(const std::string& line);
};

}  // namespace platform
