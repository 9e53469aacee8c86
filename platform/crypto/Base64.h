#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The standard Base64 text (RFC 4648, no line breaks) of some bytes; none when libcrypto cannot
// be loaded.
std::optional<std::string> base64Encode(std::string_view bytes);

}  // namespace platform
