#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

// The scheme of a URL in lower case ("wx3f8a...://pay" -> "wx3f8a..."), or empty.
inline std::string schemeOfURL(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

// Whether the URL comes back under the scheme an outside service registered for us.
inline bool urlHasScheme(const std::string& url, std::string scheme) {
    if (scheme.empty()) return false;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return schemeOfURL(url) == scheme;
}

}  // namespace platform
