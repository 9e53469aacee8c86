/*
 * The text a Weibo send carries, logged as its first argument.
 */
#pragma once

#include <string>

namespace platform {

struct WeiboMessage {
    std::string text;
};

}  // namespace platform
