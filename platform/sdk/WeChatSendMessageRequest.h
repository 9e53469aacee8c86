#pragma once

#include "platform/sdk/WeChatMediaMessage.h"

namespace platform {

enum WeChatScene : int { WeChatSceneSession = 0, WeChatSceneTimeline = 1 };

// A message to send to a chat (scene 0) or to Moments (scene 1).
struct WeChatSendMessageRequest {
    bool bText = false;
    std::string text;
    WeChatMediaMessage message;
    int scene = WeChatSceneSession;
};

}  // namespace platform
