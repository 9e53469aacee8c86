#pragma once

#include <string>

namespace platform {

// Start-up's door to the HTTP request layer's process-wide base URL (platform/net/HttpClient).
class RequestConfig {
public:
    static void setBaseUrl(const std::string& url);
    static std::string baseUrl();
};

}  // namespace platform
