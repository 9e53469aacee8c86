#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/UIColorZentri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Color c = colorWithHex(text, 0.5f);
    // Every text gives a colour with components in range and the alpha it was given.
    if (c.red < 0 || c.red > 1 || c.green < 0 || c.green > 1 || c.blue < 0 || c.blue > 1 || c.alpha != 0.5f)
        __builtin_trap();
    return 0;
}
