/*
 * Stores the URL, cache policy and timeout exactly as given, unchecked.
 */
#include "platform/net/URLRequest.h"

#include <utility>

namespace platform {

URLRequest::URLRequest(std::string url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

}  // namespace platform
