#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/sdk/WeChatWebpageObject.h"
#include "platform/ui/Image.h"

namespace platform {

// A message with a title, a description, a thumbnail and a media object.
struct WeChatMediaMessage {
    std::string title;
    std::string description;
    std::shared_ptr<Image> thumbImage;
    std::optional<WeChatWebpageObject> mediaObject;
    std::string mediaTagName;
};

}  // namespace platform
