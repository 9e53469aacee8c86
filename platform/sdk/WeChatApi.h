#pragma once

#include <memory>
#include <string>

#include "platform/sdk/WeChatApiDelegate.h"
#include "platform/sdk/WeChatSendMessageRequest.h"

namespace platform {

// The WeChat share service. Nothing leaves the machine: calls are recorded in SdkCallLog and
// the answers come from the settings StandIn/WeChatInstalled and StandIn/WeChatSupportsApi.
// WeChat calls the application back under the registered identifier as URL scheme.
class WeChatApi {
public:
    static bool registerApp(const std::string& appId);
    static bool isWXAppInstalled();
    static bool isWXAppSupportApi();
    // True when the message went to WeChat: registered, installed and supported.
    static bool sendReq(const WeChatSendMessageRequest& request);
    // Accepts only URLs under its own scheme.
    static bool handleOpenURL(const std::string& url, std::weak_ptr<WeChatApiDelegate> delegate);

    static std::string registeredAppId();
    // Tests: forget the registration.
    static void resetForTesting();
};

}  // namespace platform
