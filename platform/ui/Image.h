#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CairoTypes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform {

// A decoded picture: premultiplied ARGB pixels in a cairo image surface, a scale (pixels per
// point) and a rendering mode. Pictures are decoded by their content (PNG or JPEG), whatever
// the file is called; bytes that are no picture give no image.
class Image {
public:
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

    // The bound of a picture file read whole (resources, photos, the custom background): a
    // larger file gives no image, like a file that is no picture. A 48-megapixel phone JPEG
    // takes about 20 MB.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

    // A resource: name + "@2x.png", ".png", ".jpg" (or the name itself when it carries an
    // extension), looked up through the main bundle. While a resource's image is still held, the
    // same image is returned for it.
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<Image> fromData(const std::vector<std::uint8_t>& bytes, double scale = 1.0);
    // Pictures from outside, decoded no larger than it takes to cover `fillPixels` (aspect
    // fill): a larger picture comes out reduced to that, read row by row (JPEGs decoded scaled
    // down), so what is allocated is bounded by the bound, not by what the file declares. An
    // interlaced PNG is the exception: it is decoded whole, within the pixel limit of any
    // picture, then reduced. Scale 1. A truncated picture gives none.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path, Size fillPixels);
    static std::shared_ptr<Image> fromData(const std::vector<std::uint8_t>& bytes, Size fillPixels);
    // Whether bytes start as a PNG or a JPEG does (a picture's first 8 bytes are enough).
    static bool hasPictureSignature(const std::uint8_t* bytes, size_t size);
    // Takes a reference to an image surface (ARGB32 or RGB24).
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale = 1.0);
    // A picture of one colour, for placeholders and tests.
    static std::shared_ptr<Image> filled(int pixelWidth, int pixelHeight, Color color, double scale = 1.0);
    // Tests: resource pictures are decoded again from now on.
    static void forgetSharedResourcesForTesting();

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const;  // points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_; }
    // The pixel at (x, y), not premultiplied; none outside the picture.
    std::optional<Color> pixelAt(int x, int y) const;

    RenderingMode renderingMode() const { return mode_; }
    std::shared_ptr<Image> imageWithRenderingMode(RenderingMode mode) const;
    // A copy whose opaque parts take the colour (the picture's alpha as mask): how template
    // images such as bar-button icons are drawn in a tint.
    std::shared_ptr<Image> tinted(Color color) const;
    // The part inside rect (points), clamped to the picture; none when nothing is left.
    std::shared_ptr<Image> cropped(Rect rect) const;
    // The part inside pixelRect (pixels, fractions allowed) redrawn at pixelWidth x pixelHeight,
    // with the given scale; edges repeat outward where the rectangle leaves the picture.
    std::shared_ptr<Image> regionScaled(Rect pixelRect, int pixelWidth, int pixelHeight, double scale) const;

    // Encodings. quality 0..1; 1 is the full quality.
    std::vector<std::uint8_t> jpegRepresentation(double quality) const;
    std::vector<std::uint8_t> pngRepresentation() const;

    // Draws the picture scaled into rect; with a tint, its shape is filled with the tint
    // unless it is AlwaysOriginal.
    void draw(cairo_t* cr, Rect rect, double alpha = 1.0, std::optional<Color> tint = std::nullopt) const;

    // "<Image WxH @Sx>" for logs.
    std::string description() const;

private:
    Image(cairo_surface_t* surface, double scale);
    static std::shared_ptr<Image> decode(const std::vector<std::uint8_t>& bytes, double scale,
                                         std::optional<Size> fill);
    std::shared_ptr<Image> copyWith(cairo_surface_t* surface) const;

    cairo_surface_t* surface_;
    double scale_;
    RenderingMode mode_ = RenderingMode::Automatic;
};

}  // namespace platform
