#pragma once

#include <string>

namespace velmora::test {

// A phone photo's worth of JPEG: 3024 x 4032 pixels of gradients and shapes at quality 90.
// Written to `path`; false when it could not be.
bool writeBigPhoto(const std::string& path, int width = 3024, int height = 4032);

}  // namespace velmora::test
