#pragma once

#include <string>

namespace velmora::test {

// A phone photo's worth of picture, 3024 x 4032 pixels by default, stored as the application
// stores a custom background (settings/CustomBackground: JPEG at quality 1.0, named as given).
// Photo-like: a sky-to-ground gradient under shapes, fine texture at a few pixels' scale and
// per-pixel sensor noise, so the file is as large and as slow to decode as a camera's picture
// saved at full quality (about 2 bytes a pixel), not a smooth drawing that compresses to little.
// Written to `path`; false when it could not be.
bool writeBigPhoto(const std::string& path, int width = 3024, int height = 4032);

}  // namespace velmora::test
