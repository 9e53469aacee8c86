#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The MD5 digest (RFC 1321) of some bytes; none when libcrypto cannot be loaded.
std::optional<std::array<std::uint8_t, 16>> md5Digest(std::string_view bytes);

}  // namespace platform
