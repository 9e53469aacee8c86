#include "platform/sdk/RequestConfig.h"

#include <mutex>

#include "platform/sdk/SdkCallLog.h"

namespace platform {

namespace {
std::mutex gMutex;
std::string gBaseUrl;
}  // namespace

void RequestConfig::setBaseUrl(const std::string& url) {
    {
        std::lock_guard lock(gMutex);
        gBaseUrl = url;
    }
    SdkCallLog::record("Request", "setBaseUrl", {url});
}

std::string RequestConfig::baseUrl() {
    std::lock_guard lock(gMutex);
    return gBaseUrl;
}

void RequestConfig::resetForTesting() {
    std::lock_guard lock(gMutex);
    gBaseUrl.clear();
}

}  // namespace platform
