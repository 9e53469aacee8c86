/*
 * Bundles a Weibo message, an optional authorization request and access token, and whether sending
 * without Weibo opens its install page.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/sdk/WeiboAuthorizeRequest.h"
#include "platform/sdk/WeiboMessage.h"

namespace platform {

struct WeiboSendMessageRequest {
    WeiboMessage message;
    std::optional<WeiboAuthorizeRequest> authRequest;
    std::optional<std::string> accessToken;
    bool shouldOpenWeiboAppInstallPageIfNotInstalled = false;
};

}  // namespace platform
