/*
 * Performs one blocking GET through libcurl. It gets the shared library and turns the URLRequest
 * into transfer settings: URL, no-cache headers, body cap, timeout and redirect limit. It then
 * runs the transfer and maps the result onto the returned body, the response and the error. Every
 * failure path returns none with the reason in error.
 */
#include "platform/net/URLConnection.h"

#include <algorithm>
#include <cmath>

#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlTransfer.h"

namespace platform {

namespace {

constexpr double kDefaultTimeout = 60.0;
constexpr long kMaximumRedirects = 16;

long timeoutMilliseconds(double seconds) {
    // The negated test also catches NaN, so a zero, negative or NaN timeout becomes 60 seconds.
    if (!(seconds > 0.0)) seconds = kDefaultTimeout;
    // Capped at a day and rounded up, so 0.0004 s gives 1 ms rather than 0.
    return static_cast<long>(std::ceil(std::min(seconds, 86400.0) * 1000.0));
}

}  // namespace

std::optional<std::string> URLConnection::sendSynchronousRequest(const URLRequest& request, URLResponse* response,
                                                                 std::string* error) {
    // Outputs are reset first, so a failure leaves nothing from the caller's earlier use of them.
    if (response) *response = URLResponse();
    if (error) error->clear();

    std::string failure;
    const CurlLibrary* curl = CurlLibrary::shared(&failure);
    if (!curl) {
        if (error) *error = failure;
        return std::nullopt;
    }
    CurlTransfer::Settings settings;
    settings.url = request.url();
    if (request.cachePolicy() == URLRequestCachePolicy::ReloadIgnoringLocalCacheData)
        settings.headerLines = {"Cache-Control: no-cache", "Pragma: no-cache"};
    settings.maximumBodySize = kMaximumBodySize;
    settings.timeoutMs = timeoutMilliseconds(request.timeoutInterval());
    settings.maximumRedirects = kMaximumRedirects;
    auto transfer = CurlTransfer::create(*curl, std::move(settings), failure);
    if (!transfer) {
        if (error) *error = failure;
        return std::nullopt;
    }

    CurlTransfer::Result result = transfer->perform();
    // Status and headers are handed back even when the body did not complete.
    if (response) *response = URLResponse(result.statusCode, std::move(result.headerFields));
    if (result.complete) return std::move(result.body);
    if (error) *error = result.error;
    return std::nullopt;
}

}  // namespace platform
