#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/Image.h"

// A custom background comes from outside the application: any bytes give a picture or none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    auto image = platform::Image::fromData(bytes);
    if (image && (image->size().width <= 0 || image->size().height <= 0)) __builtin_trap();
    return 0;
}
