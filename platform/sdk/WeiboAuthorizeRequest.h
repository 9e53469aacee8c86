#pragma once

#include <string>

namespace platform {

// The authorisation that goes with a send: where Weibo returns to and what it may do.
struct WeiboAuthorizeRequest {
    std::string redirectURI;
    std::string scope;
};

}  // namespace platform
