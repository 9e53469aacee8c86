#include <cstddef>
#include <cstdint>
#include <string>

#include "common/NSStringZentri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    platform::Value v = JsonValue(text);
    // Only objects and arrays come back, and what comes back serialises again.
    if (!v.isNone() && !v.isMap() && !v.isArray()) __builtin_trap();
    if (!v.isNone()) (void)v.toJson();
    // Copies recurse per level too; what the parse lets through must copy safely.
    platform::Value copy = v;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    if (!(copy == v)) __builtin_trap();
    return 0;
}
