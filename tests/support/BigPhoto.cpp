/*
 * Renders a photo-like picture into a cairo RGB24 surface, first as vector drawing (a gradient and
 * discs), then by editing its raw pixels to add texture and noise. It then saves the picture as a
 * JPEG at kStoredQuality with an atomic write. Both random sources have fixed seeds, so every run
 * writes the same picture.
 */
#include "tests/support/BigPhoto.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

namespace velmora::test {

namespace {

// The quality settings/CustomBackground.cpp stores "bg.png" at.
constexpr double kStoredQuality = 1.0;

// Xorshift generator using the usual 32-bit shift triple 13, 17, 5. A zero state would stay zero
// forever, so the seed must not be zero.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // -range..range
    int around(int range) { return static_cast<int>(next() % static_cast<std::uint32_t>(2 * range + 1)) - range; }

private:
    std::uint32_t state_;
};

// Scenery: a sky-to-ground gradient and a few thousand translucent discs.
void drawScene(cairo_t* cr, int width, int height) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width * 0.3, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.6, 0.9);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.9, 0.8, 0.6);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.2, 0.35, 0.15);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    unsigned seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        // One linear congruential step per disc. Position, radius and colour take different bits
        // of the same value, and the radius runs from 4 to 63.
        seed = seed * 1103515245u + 12345u;
        double x = (seed >> 8) % width, y = (seed >> 4) % height, r = 4 + (seed % 60);
        cairo_set_source_rgba(cr, (seed % 255) / 255.0, ((seed >> 3) % 255) / 255.0, ((seed >> 6) % 255) / 255.0, 0.5);
        // 6.2832 radians is just over a full turn, so each arc is a whole disc.
        cairo_arc(cr, x, y, r, 0, 6.2832);
        cairo_fill(cr);
    }
}

// What a camera adds: texture (foliage, fabric, gravel) as bilinear value noise on a lattice a
// few pixels apart, and sensor noise on every channel of every pixel.
void addTextureAndNoise(cairo_surface_t* s, int width, int height) {
    constexpr int kCell = 5, kTexture = 22, kNoise = 7;
    Random random(20260614);
    // Two extra lattice points per axis keep cx + 1 and cy + 1 in range. At width 3024, lw = 606,
    // and the last column x = 3023 reads points 604 and 605.
    const int lw = width / kCell + 2, lh = height / kCell + 2;
    std::vector<int> lattice(static_cast<std::size_t>(lw) * lh);
    for (int& v : lattice) v = random.around(kTexture);
    // Flush before reading pixel memory directly, and mark dirty after writing, so cairo sees the
    // edits.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const int cy = y / kCell, fy = y % kCell;
        for (int x = 0; x < width; ++x) {
            const int cx = x / kCell, fx = x % kCell;
            const int* top = &lattice[static_cast<std::size_t>(cy) * lw + cx];
            const int* bottom = top + lw;
            // Bilinear weights out of 25: at fx = 2, fy = 0 the texture is (3 * top[0] + 2 *
            // top[1]) * 5 / 25.
            const int texture = ((top[0] * (kCell - fx) + top[1] * fx) * (kCell - fy) +
                                 (bottom[0] * (kCell - fx) + bottom[1] * fx) * fy) /
                                (kCell * kCell);
            std::uint32_t p = row[x];
            std::uint32_t out = 0xFF000000u;
            // Shifts 0, 8 and 16 take the blue, green and red bytes of the RGB24 word. The top
            // byte is set to 0xFF, and each channel is clamped to 0..255 after texture and noise
            // are added.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int c = static_cast<int>((p >> shift) & 0xFF) + texture + random.around(kNoise);
                out |= static_cast<std::uint32_t>(std::clamp(c, 0, 255)) << shift;
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(s);
}

}  // namespace

bool writeBigPhoto(const std::string& path, int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    drawScene(cr, width, height);
    // The context is destroyed before the pixels are edited, so its drawing is finished.
    cairo_destroy(cr);
    addTextureAndNoise(s, width, height);
    auto image = platform::Image::fromSurface(s);
    cairo_surface_destroy(s);
    // Returns false when the image, its JPEG data or the write fails.
    if (!image) return false;
    auto jpeg = image->jpegRepresentation(kStoredQuality);
    return !jpeg.empty() && platform::FileManager::writeAtomically(
                                path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

}  // namespace velmora::test
