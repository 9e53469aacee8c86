#include "tests/support/BigPhoto.h"

#include <cairo.h>

#include <string_view>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

namespace velmora::test {

bool writeBigPhoto(const std::string& path, int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width * 0.3, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6, 0.9);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.9, 0.8, 0.6);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.2, 0.35, 0.15);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // Detail, so the file is as busy as a photo.
    unsigned seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        double x = (seed >> 8) % width, y = (seed >> 4) % height, r = 4 + (seed % 60);
        cairo_set_source_rgba(cr, (seed % 255) / 255.0, ((seed >> 3) % 255) / 255.0, ((seed >> 6) % 255) / 255.0, 0.5);
        cairo_arc(cr, x, y, r, 0, 6.2832);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    auto image = platform::Image::fromSurface(s);
    cairo_surface_destroy(s);
    if (!image) return false;
    auto jpeg = image->jpegRepresentation(0.9);
    return !jpeg.empty() && platform::FileManager::writeAtomically(
                                path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

}  // namespace velmora::test
