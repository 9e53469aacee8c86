#pragma once

#include <string>

namespace platform {

// Start-up's door to the HTTP request layer's process-wide base URL (platform/net/HttpClient).
class RequestConfig {
public:
    static void setBaseUrl(const std::string& url);
    static std::string baseUrl();
    // Tests: no base URL, as at launch.
    static void resetForTesting();
};

}  // namespace platform
