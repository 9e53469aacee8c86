/*
 * Exercises newImageSurface: each surface must be ARGB32 of the asked size, all bytes zero, and
 * paintable to its last pixel. A large surface's memory must be unmapped when it is destroyed, and
 * sizes cairo rejects give null. The helpers read raw surface memory, one byte by byte, the other
 * probing the mapping with msync.
 */
#include "platform/ui/ImageSurface.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

using namespace platform;

namespace {

// True when every byte of the surface's pixels is zero.
bool cleared(cairo_surface_t* s) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s), height = cairo_image_surface_get_height(s);
    // Covers stride times height bytes, so row padding must be zero too.
    for (long i = 0; i < static_cast<long>(stride) * height; ++i)
        if (data[i] != 0) return false;
    return true;
}

// True while [address, address + bytes) is mapped in this process.
bool mapped(unsigned char* address, std::size_t bytes) {
    // Rounded down to 4096 bytes because msync wants an aligned start. ENOMEM means part of the
    // range is unmapped, so success or any other error counts as mapped.
    unsigned char* page = address - reinterpret_cast<std::uintptr_t>(address) % 4096;
    errno = 0;
    return ::msync(page, bytes, MS_ASYNC) == 0 || errno != ENOMEM;
}

}  // namespace

// Small and large (2 MB and more, the ones given huge pages) surfaces alike come out cleared,
// sized as asked and drawable to their last row.
TEST(ImageSurfaceTest, SmallAndLargeSurfacesAreClearedAndDrawable) {
    struct Case {
        int width, height;
    };
    // At four bytes a pixel, 640 x 819 is 2,096,640 bytes, just under 2 MiB, and 640 x 1136 is
    // 2,908,160, just over.
    for (const Case c : {Case{3, 2}, Case{640, 819}, Case{640, 1136}, Case{4000, 3000}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        cairo_surface_t* s = newImageSurface(c.width, c.height);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
        EXPECT_EQ(cairo_image_surface_get_width(s), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(s), c.height);
        EXPECT_TRUE(cleared(s));
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        const auto* last = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                                  static_cast<std::ptrdiff_t>(c.height - 1) *
                                                                      cairo_image_surface_get_stride(s));
        // Opaque red as a native-endian ARGB32 word, read at the last pixel of the last row.
        EXPECT_EQ(last[c.width - 1], 0xffff0000u);
        cairo_surface_destroy(s);
    }
}

TEST(ImageSurfaceTest, ALargeSurfaceGivesItsMemoryBackWhenDestroyed) {
    cairo_surface_t* s = newImageSurface(2000, 2000);
    ASSERT_NE(s, nullptr);
    unsigned char* data = cairo_image_surface_get_data(s);
    const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * 2000;
    EXPECT_TRUE(mapped(data, bytes));
    cairo_surface_destroy(s);
    EXPECT_FALSE(mapped(data, bytes));
}

TEST(ImageSurfaceTest, SizesCairoRefusesGiveNone) {
    EXPECT_EQ(newImageSurface(10, -1), nullptr);
    EXPECT_EQ(newImageSurface(40000, 10), nullptr);
}
