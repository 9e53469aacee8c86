/*
 * Holds the final status and header map. Lookup scans every field with strcasecmp, because the map
 * orders keys case-sensitively and find would miss other casings.
 */
#include "platform/net/URLResponse.h"

#include <strings.h>

#include <utility>

namespace platform {

URLResponse::URLResponse(long statusCode, std::map<std::string, std::string> headerFields)
    : statusCode_(statusCode), headerFields_(std::move(headerFields)) {}

std::optional<std::string> URLResponse::valueForHTTPHeaderField(const std::string& name) const {
    for (const auto& [field, value] : headerFields_)
        if (strcasecmp(field.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

}  // namespace platform
