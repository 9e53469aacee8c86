#pragma once

#include <string>

namespace platform {

// The media object of a web-page message: the link it opens.
struct WeChatWebpageObject {
    std::string webpageUrl;
};

}  // namespace platform
