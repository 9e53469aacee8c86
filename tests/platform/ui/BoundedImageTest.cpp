/*
 * Checks that Image::fromData decodes PNG and JPEG bytes and, when given a size, reduces a large
 * picture to the smallest size that still covers it, keeping its aspect and averaging alpha
 * premultiplied. Test pictures are drawn with cairo, encoded with Image's own JPEG and PNG
 * writers, and decoded again, so each test runs the whole encode and decode path. declaring
 * rewrites a file's declared dimensions, recomputing the PNG header CRC so the header stays well
 * formed and the decoder's own checks must catch the oversized or short picture. Bad input of any
 * kind must give nullptr, with or without a bound.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>

#include <algorithm>

#include "platform/ui/Image.h"
#include "tests/support/InterlacedPng.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Left half red, right half blue, w x h pixels.
std::shared_ptr<Image> halves(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // Rectangles take doubles, so an odd width splits mid-pixel and its middle column comes out a
    // blend of both colours.
    cairo_rectangle(cr, 0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

// Computes the CRC-32 that PNG chunks carry, one bit at a time: 0u - (c & 1u) is all ones when the
// low bit is set and zero otherwise, so the reflected polynomial is XORed in only for a set bit,
// without a branch.
std::uint32_t crc(const std::uint8_t* data, size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes the low `bytes` bytes of v, most significant first, as PNG and JPEG headers store
// numbers; v = 0x4E20 with bytes = 2 writes 0x4E then 0x20. There is no bounds check, so at +
// bytes must lie within b.
void putBig(Bytes& b, size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// A small picture's file whose header claims width x height.
Bytes declaring(Bytes file, std::uint32_t width, std::uint32_t height) {
    // The PNG signature starts at byte 0, so that byte tells the two formats apart. After the 8
    // signature bytes come the chunk length, the IHDR type at 12 and 13 data bytes from 16, width
    // first, then height. The CRC over the 17 bytes from 12 is rewritten so that it matches the
    // changed header.
    if (file[0] == 0x89) {  // PNG: IHDR data at 16, its CRC over type + data at 29
        putBig(file, 16, width, 4);
        putBig(file, 20, height, 4);
        putBig(file, 29, crc(&file[12], 17), 4);
        return file;
    }
    // Scans from 2, past the JPEG start marker, for a baseline (C0) or progressive (C2) frame
    // marker. The marker is followed by a two-byte length and a precision byte, so height sits at
    // i + 5 and width at i + 7. The i + 9 < size test keeps both writes inside the file.
    for (size_t i = 2; i + 9 < file.size(); ++i) {  // JPEG: the frame header
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            putBig(file, i + 5, height, 2);
            putBig(file, i + 7, width, 2);
            return file;
        }
    }
    // When neither header is found, the test is marked failed but the unchanged bytes are still
    // returned, so the case still runs.
    ADD_FAILURE() << "no frame header";
    return file;
}

// A tolerance of 0.08 absorbs JPEG colour shifts and resampling blends. ASSERT_TRUE returns only
// from this helper, so the caller's loop goes on after a missing pixel.
void expectNear(std::optional<Color> c, float r, float g, float b) {
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->red, r, 0.08);
    EXPECT_NEAR(c->green, g, 0.08);
    EXPECT_NEAR(c->blue, b, 0.08);
}

TEST(BoundedImageTest, LargePicturesComeOutJustLargeEnoughToFill) {
    const Size screen{640, 1136};
    auto photo = halves(3024, 4032);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Both encodings go through the same bound, so each must come out at the same size.
    const Case cases[] = {{"jpeg", photo->jpegRepresentation(0.9)}, {"png", photo->pngRepresentation()}};
    for (const auto& c : cases) {
        auto image = Image::fromData(c.bytes, screen);
        ASSERT_TRUE(image) << c.name;
        // Height is what must be covered: 4032 x 0.2817 = 1136; the width follows.
        EXPECT_EQ(image->pixelHeight(), 1136) << c.name;
        // The width follows the same factor: 3024 x 1136 / 4032 = 852, which already covers 640,
        // so the height is the side that decides.
        EXPECT_EQ(image->pixelWidth(), 852) << c.name;
        EXPECT_EQ(image->scale(), 1.0);
        expectNear(image->pixelAt(10, 10), 1, 0, 0);
        // (841, 1125) lies 11 pixels in from the bottom-right corner of 852 x 1136, well inside
        // the blue half.
        expectNear(image->pixelAt(841, 1125), 0, 0, 1);
    }
    // An empty bound still bounds.
    auto tiny = Image::fromData(cases[0].bytes, Size{0, 0});
    ASSERT_TRUE(tiny);
    EXPECT_LE(tiny->pixelWidth() * tiny->pixelHeight(), 2);
    // A picture smaller than the bound is kept as it is.
    auto small = Image::fromData(halves(200, 100)->jpegRepresentation(1.0), screen);
    ASSERT_TRUE(small);
    // 200 x 100 fits inside 640 x 1136, so fromData does not enlarge it to fill the bound.
    EXPECT_EQ(small->pixelWidth(), 200);
    EXPECT_EQ(small->pixelHeight(), 100);
}

TEST(BoundedImageTest, TransparencyIsAveragedPremultiplied) {
    // Alternating columns of opaque white and clear: the half-size copy is white at half alpha.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int x = 0; x < 400; x += 2) cairo_rectangle(cr, x, 0, 1, 200);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto stripes = Image::fromSurface(s);
    cairo_surface_destroy(s);
    // A bound of 200 x 100 halves 400 x 200 exactly, so each output pixel covers one painted
    // column and one column left as cairo created it, fully transparent.
    auto image = Image::fromData(stripes->pngRepresentation(), Size{200, 100});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    auto c = image->pixelAt(50, 50);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->alpha, 0.5, 0.01);
    // Averaging straight colour would pull red down to 0.5 because the clear column is black.
    // Averaged premultiplied, colour and alpha are both 0.5, which unpremultiplied is white at
    // half alpha.
    EXPECT_NEAR(c->red, 1.0, 0.01);
}

// Each case must fail both with the screen bound and with no bound, so rejection cannot depend on
// the reduction path.
TEST(BoundedImageTest, BadPicturesGiveNone) {
    auto picture = halves(300, 200);
    const Bytes jpeg = picture->jpegRepresentation(1.0);
    const Bytes png = picture->pngRepresentation();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The 20000 x 20000 cases test the pixel bound. The 4000 x 4000 case keeps the small picture's
    // data under a larger header, so decoding must notice that the rows run short.
    const Case cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty", Bytes{}},
        {"truncated jpeg", Bytes(jpeg.data(), jpeg.data() + jpeg.size() / 2)},
        {"truncated png", Bytes(png.data(), png.data() + png.size() / 2)},
        {"jpeg declaring 20000 x 20000", declaring(jpeg, 20000, 20000)},
        {"png declaring 20000 x 20000", declaring(png, 20000, 20000)},
        {"png declaring 4000 x 4000 over too little data", declaring(png, 4000, 4000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Image::fromData(c.bytes, Size{640, 1136}), nullptr) << c.name;
        EXPECT_EQ(Image::fromData(c.bytes), nullptr) << c.name;
    }
}

TEST(BoundedImageTest, InterlacedPngIsDecodedWholeThenReduced) {
    const Bytes interlaced = velmora::test::interlacedPng(*halves(800, 600));
    // Byte 28 is IHDR's last data byte, the interlace method. It is checked first so the test
    // cannot pass on a plain PNG.
    ASSERT_EQ(interlaced[28], PNG_INTERLACE_ADAM7);
    // Against 200 x 100 the width ratio 0.25 exceeds the height ratio 100 / 600. The larger ratio
    // is used so that both sides cover, and 800 x 600 becomes 200 x 150.
    auto reduced = Image::fromData(interlaced, Size{200, 100});
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->pixelWidth(), 200);
    EXPECT_EQ(reduced->pixelHeight(), 150);
    expectNear(reduced->pixelAt(5, 75), 1, 0, 0);
    expectNear(reduced->pixelAt(195, 75), 0, 0, 1);
    // 1600 x 1200 is larger than the picture, so it is decoded at its own 800 pixels.
    auto whole = Image::fromData(interlaced, Size{1600, 1200});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->pixelWidth(), 800);
    // The pixel bound holds for them as for any picture, and a cut one is none.
    EXPECT_EQ(Image::fromData(declaring(interlaced, 20000, 20000), Size{200, 100}), nullptr);
    EXPECT_EQ(Image::fromData(Bytes(interlaced.begin(), interlaced.begin() + interlaced.size() / 2), Size{200, 100}),
              nullptr);
}

}  // namespace
