/*
 * Encodes an Image as an Adam7-interlaced 8-bit RGBA PNG in memory. Pixels are first flattened
 * into one byte row per image row. libpng's low-level writer is then given those rows and a write
 * callback that appends each encoded chunk to the output vector.
 */
#include "tests/support/InterlacedPng.h"

#include <png.h>

#include <cmath>

namespace velmora::test {

namespace {

// This is libpng's write callback. Its io pointer is the output vector registered at
// png_set_write_fn, and each call appends one piece of encoded data in order.
void append(png_structp png, png_bytep data, png_size_t n) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + n);
}

// Straight-alpha RGBA rows of the picture.
std::vector<std::vector<std::uint8_t>> rgbaRows(const platform::Image& image) {
    std::vector<std::vector<std::uint8_t>> rows(static_cast<size_t>(image.pixelHeight()));
    for (int y = 0; y < image.pixelHeight(); ++y) {
        auto& row = rows[static_cast<size_t>(y)];
        row.reserve(static_cast<size_t>(image.pixelWidth()) * 4);
        for (int x = 0; x < image.pixelWidth(); ++x) {
            // A pixel that pixelAt cannot give is written as clearColor.
            const platform::Color c = image.pixelAt(x, y).value_or(platform::Color::clearColor());
            for (float channel : {c.red, c.green, c.blue, c.alpha})
                row.push_back(static_cast<std::uint8_t>(std::lround(channel * 255.0f)));
        }
    }
    return rows;
}

}  // namespace

std::vector<std::uint8_t> interlacedPng(const platform::Image& image) {
    std::vector<std::uint8_t> out;
    auto rows = rgbaRows(image);
    std::vector<png_bytep> pointers;
    pointers.reserve(rows.size());
    // These pointers stay valid because `rows` is not resized after this point. libpng reads them
    // during png_write_png, before the function returns.
    for (auto& row : rows) pointers.push_back(row.data());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The null flush callback means libpng calls no flush function; bytes simply accumulate in
    // `out`.
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.pixelWidth()), static_cast<png_uint_32>(image.pixelHeight()),
                 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, pointers.data());
    // With the identity transform the rows are written as given, and libpng itself splits them
    // into the seven Adam7 passes.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    // Both structures are freed here. `out` already holds every byte, because `append` ran
    // synchronously during the write.
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace velmora::test
