/*
 * Forwards the base URL to the shared HttpClient, which holds it. Setting the URL is logged in
 * SdkCallLog, while resetting writes an empty URL without logging.
 */
#include "platform/sdk/RequestConfig.h"

#include "platform/net/HttpClient.h"
#include "platform/sdk/SdkCallLog.h"

namespace platform {

void RequestConfig::setBaseUrl(const std::string& url) {
    HttpClient::shared().setBaseUrl(url);
    SdkCallLog::record("Request", "setBaseUrl", {url});
}

std::string RequestConfig::baseUrl() { return HttpClient::shared().baseUrl(); }

void RequestConfig::resetForTesting() { HttpClient::shared().setBaseUrl(""); }

}  // namespace platform
