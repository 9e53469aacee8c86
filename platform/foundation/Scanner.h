#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Reads an unsigned 32-bit hexadecimal number the way the platform's scanner does: leading
// white space skipped, optional "0x"/"0X", digits of either case up to the first other
// character; too large a value reads as all bits set. False when no digit was read.
bool scanHexInt(std::string_view text, std::uint32_t* result);

}  // namespace platform
