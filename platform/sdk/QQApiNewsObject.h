#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// A news message for QQ and QZone: a link with a title, a description and a preview picture.
struct QQApiNewsObject {
    std::string url;
    std::string title;
    std::string description;
    Data previewImageData;
};

}  // namespace platform
