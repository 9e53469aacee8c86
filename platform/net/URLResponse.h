#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// What the server answered: the final status and its header fields (after redirects).
class URLResponse {
public:
    URLResponse() = default;
    URLResponse(long statusCode, std::map<std::string, std::string> headerFields);

    // 0 when no answer arrived.
    long statusCode() const { return statusCode_; }
    // Field names as the server sent them; repeated fields joined by ", ".
    const std::map<std::string, std::string>& allHeaderFields() const { return headerFields_; }
    // Field names compare without regard to case.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;

private:
    long statusCode_ = 0;
    std::map<std::string, std::string> headerFields_;
};

}  // namespace platform
