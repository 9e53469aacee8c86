#pragma once

#include <string>

namespace platform {

// The HTTP request layer's process-wide base URL; request paths are appended to it.
class RequestConfig {
public:
    static void setBaseUrl(const std::string& url);
    static std::string baseUrl();
    // Tests: no base URL, as at launch.
    static void resetForTesting();
};

}  // namespace platform
