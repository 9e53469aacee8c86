/*
 * Tests Image decoding, encoding and transformation, and how ImageView places a picture. Small
 * pictures are drawn with cairo and wrapped by Image::fromSurface, then round-tripped through PNG
 * and JPEG bytes and compared pixel by pixel, either with pixelAt or by reading raw surface words.
 * Further tests cover content sniffing for files and scaled resource lookup through the main
 * bundle. They also cover sharing named images while they are held, tinting, cropping, region
 * scaling that may share pixels, and the rectangle each ContentMode gives.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

class ImageTest : public velmora::test::VelmoraTest {
protected:
    void writeBytes(const std::string& path, const Bytes& bytes) {
        // Goes through the fixture's writeFile, which takes a string, so the bytes are copied into
        // one.
        writeFile(path, std::string(bytes.begin(), bytes.end()));
    }
};

// A 4 x 2 picture: red, green, blue, half-transparent white on top; black below.
std::shared_ptr<Image> sample() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_t* cr = cairo_create(s);
    const double colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5}};
    for (int x = 0; x < 4; ++x) {
        cairo_set_source_rgba(cr, colours[x][0], colours[x][1], colours[x][2], colours[x][3]);
        cairo_rectangle(cr, x, 0, 1, 1);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 1, 4, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

// A smooth picture, for lossy round trips.
std::shared_ptr<Image> gradient(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Runs corner to corner, so neighbouring pixels differ only slightly and lossy codecs have
    // little to lose.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 0.2, 0.1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.4, 0.9);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    auto image = Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

void expectColor(std::optional<Color> actual, Color expected, double tolerance) {
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->red, expected.red, tolerance);
    EXPECT_NEAR(actual->green, expected.green, tolerance);
    EXPECT_NEAR(actual->blue, expected.blue, tolerance);
    EXPECT_NEAR(actual->alpha, expected.alpha, tolerance);
}

// Average absolute difference of red, green and blue over every pixel, with alpha ignored. b must
// be at least as large as a, since each pixelAt result is dereferenced. For 64 x 48 that averages
// 9216 channel values.
double meanError(const Image& a, const Image& b) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            auto p = *a.pixelAt(x, y), q = *b.pixelAt(x, y);
            sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
            n += 3;
        }
    }
    return sum / n;
}

// A PNG with a palette and a transparency chunk: opaque red, half-transparent white, clear.
Bytes palettePng() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 3;
    // Three RGBA entries: opaque red, white at alpha 128, and blue at alpha 0, which counts as
    // clear.
    const std::uint8_t colormap[] = {255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 255, 0};
    const std::uint8_t indices[] = {0, 1, 2};
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the needed size. The second call writes
    // into a buffer of that size and may shrink size to what it actually wrote.
    png_image_write_to_memory(&image, nullptr, &size, 0, indices, 0, colormap);
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, indices, 0, colormap));
    bytes.resize(size);
    return bytes;
}

// The pixel as the surface stores it: premultiplied ARGB in one word.
std::uint32_t surfaceWord(const Image& image, int x, int y) {
    // Flushed first so pending drawing is finished before the raw pixels are read. The word is
    // native-endian, so alpha is its top byte.
    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) *
                                                             cairo_image_surface_get_stride(image.surface()))[x];
}

}  // namespace

TEST_F(ImageTest, PngDecodesToTheSamePixels) {
    auto original = sample();
    Bytes png = original->pngRepresentation();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    auto decoded = Image::fromData(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size{4, 2}));
    expectColor(decoded->pixelAt(0, 0), Color::redColor(), 1e-6);
    expectColor(decoded->pixelAt(1, 0), Color::rgba(0, 1, 0), 1e-6);
    expectColor(decoded->pixelAt(2, 0), Color::rgba(0, 0, 1), 1e-6);
    // Alpha 0.5 is stored in eight bits, so it only comes back within about 1/255.
    expectColor(decoded->pixelAt(3, 0), Color::rgba(1, 1, 1, 0.5), 0.01);
    expectColor(decoded->pixelAt(3, 1), Color::blackColor(), 1e-6);
    // Coordinates outside 0..3 give an empty optional rather than a colour.
    EXPECT_FALSE(decoded->pixelAt(4, 0));
    EXPECT_FALSE(decoded->pixelAt(-1, 0));
}

TEST_F(ImageTest, TransparentPngPixelsArePremultipliedInTheSurface) {
    Bytes palette = palettePng();
    ASSERT_GT(palette.size(), 25u);
    ASSERT_EQ(palette[25], 3);  // colour type: palette, its alpha in a transparency chunk
    auto decoded = Image::fromData(palette);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(surfaceWord(*decoded, 0, 0), 0xFFFF0000u);
    // White at alpha 128, premultiplied: each colour channel, 255 scaled by 128/255, becomes 128
    // as well, giving 0x80.
    EXPECT_EQ(surfaceWord(*decoded, 1, 0), 0x80808080u);
    EXPECT_EQ(surfaceWord(*decoded, 2, 0), 0u);

    // Straight RGBA: half-transparent white has every colour channel equal to its alpha.
    auto rgba = Image::fromData(sample()->pngRepresentation());
    ASSERT_TRUE(rgba);
    std::uint32_t half = surfaceWord(*rgba, 3, 0);
    std::uint32_t alpha = half >> 24;
    EXPECT_NEAR(alpha, 128, 1);
    EXPECT_EQ((half >> 16) & 0xFF, alpha);
    EXPECT_EQ((half >> 8) & 0xFF, alpha);
    EXPECT_EQ(half & 0xFF, alpha);
    EXPECT_EQ(surfaceWord(*rgba, 0, 0), 0xFFFF0000u);
}

TEST_F(ImageTest, JpegRoundTripAtFullQuality) {
    auto original = gradient(64, 48);
    Bytes full = original->jpegRepresentation(1.0);
    ASSERT_GE(full.size(), 3u);
    EXPECT_EQ(full[0], 0xFF);
    EXPECT_EQ(full[1], 0xD8);
    EXPECT_EQ(full[2], 0xFF);
    auto decoded = Image::fromData(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 64);
    EXPECT_EQ(decoded->pixelHeight(), 48);
    // A mean channel error under 0.01 is about 2.5 out of 255, even though JPEG is lossy.
    EXPECT_LT(meanError(*original, *decoded), 0.01);
    expectColor(decoded->pixelAt(10, 10), *original->pixelAt(10, 10), 0.03);

    // Lower quality: smaller data, more error.
    Bytes low = original->jpegRepresentation(0.1);
    EXPECT_LT(low.size(), full.size());
    auto lossy = Image::fromData(low);
    ASSERT_TRUE(lossy);
    // Quality 0.1 must cost accuracy compared with quality 1.0, measured by the same mean error.
    EXPECT_GT(meanError(*original, *lossy), meanError(*original, *decoded));
}

TEST_F(ImageTest, BytesThatAreNoPictureGiveNoImage) {
    Bytes png = sample()->pngRepresentation();
    Bytes jpeg = gradient(16, 16)->jpegRepresentation(0.8);
    // Empty bytes, plain text, a bare PNG signature, half a PNG, three and forty JPEG bytes, and a
    // run of FF bytes must each decode to nothing.
    const Bytes cases[] = {
        {},
        {'h', 'e', 'l', 'l', 'o'},
        Bytes(png.begin(), png.begin() + 8),             // signature only
        Bytes(png.data(), png.data() + png.size() / 2),  // cut short
        Bytes(jpeg.begin(), jpeg.begin() + 3),
        Bytes(jpeg.begin(), jpeg.begin() + 40),
        Bytes(1000, 0xFF),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(Image::fromData(bytes), nullptr);
    }
    // A PNG header claiming an absurd size is refused, not allocated.
    Bytes huge = png;
    // Offset 16 lies just past the eight-byte signature, the chunk length and the IHDR type, so
    // the width becomes at least 0x7F000000 pixels.
    huge[16] = 0x7F;  // width's top byte
    EXPECT_EQ(Image::fromData(huge), nullptr);
}

TEST_F(ImageTest, FilesAreDecodedByContentNotName) {
    std::string path = documents() + "/bg.png";
    // JPEG bytes under a .png name must still decode, because the format is taken from the
    // content.
    writeBytes(path, gradient(32, 20)->jpegRepresentation(1.0));
    auto image = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{32, 20}));
    writeFile(documents() + "/notes.png", "not a picture");
    EXPECT_EQ(Image::imageWithContentsOfFile(documents() + "/notes.png"), nullptr);
    EXPECT_EQ(Image::imageWithContentsOfFile(documents() + "/missing.png"), nullptr);
    EXPECT_EQ(Image::imageWithContentsOfFile(documents()), nullptr);
}

TEST_F(ImageTest, ImageNamedFindsResourcesWithTheirScale) {
    std::string dir = home() + "/resources";
    writeBytes(dir + "/refresh@2x.png", Image::filled(60, 60, Color::redColor())->pngRepresentation());
    writeBytes(dir + "/main_bg_0.jpg", gradient(20, 10)->jpegRepresentation(0.9));
    writeBytes(dir + "/icon.png", Image::filled(10, 10, Color::redColor())->pngRepresentation());
    // Set before reloadForTesting so the main bundle is rebuilt with this resource directory.
    setenv("VELMORA_RESOURCES", dir.c_str(), 1);
    Bundle::main().reloadForTesting();

    auto refresh = Image::imageNamed("refresh");
    ASSERT_TRUE(refresh);
    // The @2x suffix gives scale 2, so the 60 x 60 pixel file measures 30 x 30 points.
    EXPECT_EQ(refresh->scale(), 2);
    EXPECT_EQ(refresh->size(), (Size{30, 30}));
    auto background = Image::imageNamed("main_bg_0");
    ASSERT_TRUE(background);
    EXPECT_EQ(background->size(), (Size{20, 10}));
    ASSERT_TRUE(Image::imageNamed("icon.png"));
    EXPECT_EQ(Image::imageNamed("icon.png")->scale(), 1);
    EXPECT_EQ(Image::imageNamed("absent"), nullptr);
    // This path would lead back to dir/icon.png, yet names that climb out with .. are refused.
    EXPECT_EQ(Image::imageNamed("../resources/icon"), nullptr);
}

TEST_F(ImageTest, NamedResourcesAreSharedWhileHeldButFilesAreReadAfresh) {
    std::string dir = home() + "/resources";
    writeBytes(dir + "/icon.png", Image::filled(4, 4, Color::redColor())->pngRepresentation());
    setenv("VELMORA_RESOURCES", dir.c_str(), 1);
    Bundle::main().reloadForTesting();

    auto first = Image::imageNamed("icon");
    ASSERT_TRUE(first);
    // While first is held, lookups with or without the extension return the very same object.
    EXPECT_EQ(Image::imageNamed("icon"), first);
    EXPECT_EQ(Image::imageNamed("icon.png"), first);

    // Once nobody holds it, the resource is read again.
    first.reset();
    writeBytes(dir + "/icon.png", Image::filled(4, 4, Color::rgba(0, 0, 1))->pngRepresentation());
    auto again = Image::imageNamed("icon");
    ASSERT_TRUE(again);
    expectColor(again->pixelAt(0, 0), Color::rgba(0, 0, 1), 1e-6);

    // A file (the custom background) is read each time, even while its earlier picture is held.
    std::string path = documents() + "/bg.png";
    writeBytes(path, Image::filled(4, 4, Color::redColor())->pngRepresentation());
    auto before = Image::imageWithContentsOfFile(path);
    writeBytes(path, Image::filled(4, 4, Color::rgba(0, 0, 1))->pngRepresentation());
    auto after = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(before && after);
    EXPECT_NE(before, after);
    expectColor(before->pixelAt(0, 0), Color::redColor(), 1e-6);
    expectColor(after->pixelAt(0, 0), Color::rgba(0, 0, 1), 1e-6);
}

TEST_F(ImageTest, TintKeepsTheShapeAndCropKeepsThePart) {
    auto original = sample();
    auto tinted = original->tinted(Color::rgba(0, 0, 1));
    // Tinting keeps each pixel's alpha and replaces its colour: opaque red becomes opaque blue,
    // and half-transparent white becomes blue at alpha 0.5.
    expectColor(tinted->pixelAt(0, 0), Color::rgba(0, 0, 1), 1e-6);
    expectColor(tinted->pixelAt(3, 0), Color::rgba(0, 0, 1, 0.5), 0.01);

    auto clear = Image::filled(2, 2, Color::clearColor());
    EXPECT_EQ(clear->tinted(Color::redColor())->pixelAt(0, 0)->alpha, 0);

    // Rect {x, y, width, height}: columns 1 and 2 of the top row, the green and blue pixels.
    auto part = original->cropped({1, 0, 2, 1});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), (Size{2, 1}));
    expectColor(part->pixelAt(0, 0), Color::rgba(0, 1, 0), 1e-6);
    EXPECT_EQ(original->cropped({10, 10, 5, 5}), nullptr);
    EXPECT_EQ(original->imageWithRenderingMode(Image::RenderingMode::AlwaysTemplate)->renderingMode(),
              Image::RenderingMode::AlwaysTemplate);
    EXPECT_EQ(original->description(), "<Image 4x2 @1x>");
}

TEST_F(ImageTest, RegionScaledRedrawsAPartAndSharesTheWholeAtItsOwnSize) {
    auto original = sample();  // 4 x 2 at 1x
    // Pixels 1 and 2 of the top row are drawn into 4 x 2 pixels at scale 2, which is 2 x 1 points.
    // Output pixel 1 lies in the stretched green pixel but is blended toward blue by filtering, so
    // only green above 0.5 is expected.
    auto doubled = original->regionScaled({1, 0, 2, 1}, 4, 2, 2.0);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->size(), (Size{2, 1}));
    EXPECT_NE(doubled->surface(), original->surface());
    EXPECT_GT(doubled->pixelAt(1, 0)->green, 0.5) << "the green pixel, filtered";

    // The whole picture at its own 4 x 2 pixels needs no redraw; only the scale changes, which
    // halves its point size.
    auto whole = original->regionScaled({0, 0, 4, 2}, 4, 2, 2.0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(cairo_image_surface_get_data(whole->surface()), cairo_image_surface_get_data(original->surface()))
        << "the same pixels, not a copy";
    EXPECT_EQ(whole->size(), (Size{2, 1})) << "at the scale asked for";
    EXPECT_EQ(original->size(), (Size{4, 2})) << "the original keeps its own";

    // A part on whole pixels at its own size shares the pixels too, and outlives the original.
    const Color second = *original->pixelAt(1, 0), lastBelow = *original->pixelAt(3, 1);
    // Columns 1 to 3 of both rows, at their own 3 x 2 pixels and scale 1; releasing the original
    // next checks that the part keeps its pixels alive on its own.
    auto part = original->regionScaled({1, 0, 3, 2}, 3, 2, 1.0);
    original.reset();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), (Size{3, 2}));
    expectColor(part->pixelAt(0, 0), second, 1e-6);
    expectColor(part->pixelAt(2, 1), lastBelow, 1e-6);
    EXPECT_EQ(part->pixelAt(3, 0), std::nullopt) << "the part ends where it was cut";
}

TEST_F(ImageTest, ImageViewPlacesThePictureByContentMode) {
    Rect bounds(0, 0, 100, 50);
    Size picture{20, 20};
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // A 20 x 20 picture in 100 x 50 bounds. Aspect fit scales by min(5, 2.5) to 50 x 50, centred
    // at x 25. Aspect fill scales by 5 to 100 x 100, at y (50 - 100) / 2 = -25. Center puts it at
    // ((100 - 20) / 2, (50 - 20) / 2) = (40, 15).
    const Case cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 50}},
        {ContentMode::ScaleAspectFit, {25, 0, 50, 50}},
        {ContentMode::ScaleAspectFill, {0, -25, 100, 100}},
        {ContentMode::Center, {40, 15, 20, 20}},
        {ContentMode::Top, {40, 0, 20, 20}},
        {ContentMode::Bottom, {40, 30, 20, 20}},
        {ContentMode::Left, {0, 15, 20, 20}},
        {ContentMode::Right, {80, 15, 20, 20}},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageView::contentRect(picture, bounds, c.mode), c.expected);

    // 40 x 20 pixels at scale 2 are 20 x 10 points, and that sets the view's initial frame.
    auto view = std::make_shared<ImageView>(Image::filled(40, 20, Color::redColor(), 2));
    EXPECT_EQ(view->frame(), Rect(0, 0, 20, 10));
    EXPECT_FALSE(view->isUserInteractionEnabled());

    // Drawing scales the picture into the bounds.
    view->setFrame({0, 0, 8, 8});
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(s);
    // The centre and the bottom-right corner both come out red, so the picture covers the whole 8
    // x 8 area, not just a 2:1 band.
    view->drawContent(cr);
    cairo_destroy(cr);
    auto drawn = Image::fromSurface(s);
    cairo_surface_destroy(s);
    expectColor(drawn->pixelAt(4, 4), Color::redColor(), 0.01);
    expectColor(drawn->pixelAt(7, 7), Color::redColor(), 0.01);
}
