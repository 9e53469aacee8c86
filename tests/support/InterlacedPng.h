#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Image.h"

namespace velmora::test {

// The picture as an interlaced (Adam7) PNG file, RGBA at 8 bits: libpng's simplified writer,
// which the application uses, cannot interlace.
std::vector<std::uint8_t> interlacedPng(const platform::Image& image);

}  // namespace velmora::test
