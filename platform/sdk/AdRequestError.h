/*
 * Code and message handed to an ad's load-failure callback.
 */
#pragma once

#include <string>

namespace platform {

struct AdRequestError {
    int code = 0;
    std::string localizedDescription;
};

}  // namespace platform
