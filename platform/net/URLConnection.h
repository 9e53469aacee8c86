#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

namespace platform {

// Synchronous HTTP GET over libcurl (a CurlTransfer: http and https only, up to 16 redirects
// to http and https, the body capped). Blocks the calling thread; callable from any thread.
class URLConnection {
public:
    // Bodies beyond this size fail the transfer rather than fill memory.
    static constexpr std::size_t kMaximumBodySize = std::size_t(64) * 1024 * 1024;

    // The body, whatever the HTTP status, once the whole of it has arrived (it may be empty).
    // None when no complete body arrived: refused, unreachable, timed out, too large or broken
    // off, or never sent because libcurl refused one of its restrictions; `error` then says
    // why. `response` gets the status and header fields that arrived.
    static std::optional<std::string> sendSynchronousRequest(const URLRequest& request, URLResponse* response,
                                                             std::string* error);
};

}  // namespace platform
