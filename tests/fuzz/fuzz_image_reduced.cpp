// A picture from outside (the photo picker's thumbnails and picked photo, the crop screen, the
// custom background), any bytes, decoded reduced as those screens decode it
// (Image::fromData with a bound). The first four bytes choose the bound, the rest is the file.
// A picture comes back no larger than it takes to cover the bound (one side at most the bound's,
// rounded up), never empty; a file that declares a huge picture allocates no more than the
// bound needs (libFuzzer's memory limit catches it otherwise).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/Image.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Bounds from 0 (still one pixel) to 2047, as a thumbnail, a screen or a crop asks.
    const double width = (data[0] << 3 | data[1] >> 5) & 0x7FF;
    const double height = (data[2] << 3 | data[3] >> 5) & 0x7FF;
    const std::vector<std::uint8_t> bytes(data + 4, data + size);
    auto image = platform::Image::fromData(bytes, platform::Size{width, height});
    if (!image) return 0;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    check(w > 0 && h > 0 && image->scale() == 1.0);
    const double boundW = std::ceil(std::max(1.0, width)), boundH = std::ceil(std::max(1.0, height));
    check(w <= boundW || h <= boundH);
    // Every pixel of the result can be read.
    check(image->pixelAt(w - 1, h - 1).has_value() && !image->pixelAt(w, h).has_value());
    return 0;
}
