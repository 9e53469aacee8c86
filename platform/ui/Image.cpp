/*
 * Decodes PNG and JPEG bytes into cairo image surfaces held by Image, and makes derived pictures,
 * encodings and drawings from them. Every surface holds premultiplied 32-bit pixels in native byte
 * order, so each decoder premultiplies, or writes opaque pixels, before the surface is used. When
 * a fill bound is given, fillTarget picks the reduced size and Downsampler averages decoded rows
 * into it as they arrive; for JPEG the library first decodes at a reduced scale. Resource pictures
 * found by imageNamed are shared per path through a map of weak references, and regionScaled can
 * hand out a view over an existing surface's pixels instead of a copy.
 */
#include "platform/ui/Image.h"

#include <cairo.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ImageSurface.h"

namespace platform {

namespace {

// Larger pictures are refused rather than decoded.
constexpr long long maxPixels = 64LL * 1024 * 1024;
// Both bounds hold together: 8192 x 8192 is accepted, while 16384 x 16384 passes the side bound
// but fails the pixel bound.
constexpr int maxSide = 16384;

// Zero or negative sides are refused too; each side is checked against 16384 before the product,
// so w * h cannot overflow.
bool sizeAcceptable(long long w, long long h) {
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

std::uint32_t premultiplied(unsigned r, unsigned g, unsigned b, unsigned a) {
    // Rounded to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// The stride is in bytes and may exceed width * 4; the row offset is widened first so large
// surfaces do not overflow int.
std::uint32_t* row(cairo_surface_t* s, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s));
}

// The surface's pixels are native-endian 32-bit words: B, G, R, A in memory on little-endian.
constexpr png_uint_32 surfacePngFormat = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// Straight alpha into premultiplied, in place; opaque pixels stay as they are.
void premultiplyInPlace(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* pixels = row(s, y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = pixels[x];
            unsigned a = p >> 24;
            // Alpha 255 would give back every component unchanged, so opaque pixels are skipped.
            if (a != 255) pixels[x] = premultiplied((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, a);
        }
    }
}

// The size a picture of w x h pixels needs to cover `fill` (aspect fill), never larger than
// the picture itself; the picture's own size when there is no bound.
struct PixelSize {
    long long width;
    long long height;
};

PixelSize fillTarget(long long w, long long h, std::optional<Size> fill) {
    // No bound: the picture keeps its size.
    if (!fill) return {w, h};
    // An empty bound still bounds: one pixel.
    const double fw = std::max(1.0, fill->width), fh = std::max(1.0, fill->height);
    // The larger of the two ratios makes both sides cover the bound. Example: 4000 x 3000 to cover
    // 1000 x 500 gives max(0.25, 0.167) = 0.25, so 1000 x 750.
    double factor = std::max(fw / static_cast<double>(w), fh / static_cast<double>(h));
    // A picture already no larger than the bound is never enlarged.
    if (factor >= 1) return {w, h};
    // Rounding up keeps the bound covered; the clamp keeps each side between one pixel and the
    // picture's own side.
    return {std::clamp<long long>(static_cast<long long>(std::ceil(static_cast<double>(w) * factor)), 1, w),
            std::clamp<long long>(static_cast<long long>(std::ceil(static_cast<double>(h) * factor)), 1, h)};
}

// Averages rows of premultiplied pixels, fed top to bottom, into a smaller surface, so a
// large picture never has to be held whole.
class Downsampler {
public:
    Downsampler(int sourceWidth, int sourceHeight, cairo_surface_t* target)
        : sw_(sourceWidth),
          sh_(sourceHeight),
          target_(target),
          tw_(cairo_image_surface_get_width(target)),
          th_(cairo_image_surface_get_height(target)),
          sums_(static_cast<size_t>(tw_) * 4),
          counts_(tw_) {
        // Source column to target column: with 4000 source and 1000 target columns, columns 0 to 3
        // go to 0 and 4 to 7 go to 1.
        columnOf_.resize(sw_);
        for (int x = 0; x < sw_; ++x) columnOf_[x] = static_cast<int>(static_cast<long long>(x) * tw_ / sw_);
    }

    void addRow(int y, const std::uint32_t* pixels) {
        // Rows must come in increasing order: a row that maps to a new target row first writes out
        // the one being gathered.
        int targetRow = static_cast<int>(static_cast<long long>(y) * th_ / sh_);
        if (targetRow != row_) flush();
        row_ = targetRow;
        for (int x = 0; x < sw_; ++x) {
            std::uint32_t p = pixels[x];
            // Each target column keeps four running sums (alpha, red, green, blue) in 64 bits,
            // with a pixel count beside them.
            std::uint64_t* sum = &sums_[static_cast<size_t>(columnOf_[x]) * 4];
            sum[0] += p >> 24;
            sum[1] += (p >> 16) & 0xFF;
            sum[2] += (p >> 8) & 0xFF;
            sum[3] += p & 0xFF;
            ++counts_[columnOf_[x]];
        }
    }

    // Writes the last row; call once every source row has been added.
    void finish() { flush(); }

private:
    void flush() {
        if (row_ < 0) return;
        std::uint32_t* out = row(target_, row_);
        for (int x = 0; x < tw_; ++x) {
            // A column that received no pixel divides by one and comes out as zero.
            std::uint64_t n = std::max<std::uint64_t>(counts_[x], 1);
            const std::uint64_t* sum = &sums_[static_cast<size_t>(x) * 4];
            // Averaging premultiplied components weights each colour by its alpha, so transparent
            // pixels do not tint their neighbours; adding n / 2 rounds to nearest.
            auto avg = [n](std::uint64_t v) { return static_cast<std::uint32_t>((v + n / 2) / n); };
            out[x] = (avg(sum[0]) << 24) | (avg(sum[1]) << 16) | (avg(sum[2]) << 8) | avg(sum[3]);
        }
        // Cleared for the next target row, and row_ = -1 makes a further flush write nothing.
        std::fill(sums_.begin(), sums_.end(), 0);
        std::fill(counts_.begin(), counts_.end(), 0);
        row_ = -1;
    }

    int sw_, sh_;
    cairo_surface_t* target_;
    int tw_, th_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint64_t> counts_;
    std::vector<int> columnOf_;
    int row_ = -1;
};

bool isPng(const std::uint8_t* b, size_t size) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::equal(sig, sig + 8, b);
}

bool isJpeg(const std::uint8_t* b, size_t size) { return size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Rows are decoded straight into the surface's memory.
cairo_surface_t* decodeWholePng(png_image& image, const std::vector<std::uint8_t>& bytes) {
    // The surface is sized from the header, which decodePng has already checked against the size
    // bounds.
    cairo_surface_t* s = newImageSurface(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!s) {
        png_image_free(&image);
        return nullptr;
    }
    // Read before the format is replaced below, since the replacement would hide whether the
    // picture has alpha.
    const bool hasAlpha = image.format & PNG_FORMAT_FLAG_ALPHA;  // a transparency chunk counts too
    image.format = surfacePngFormat;
    // Flushed before libpng writes the surface's memory directly and marked dirty after, so cairo
    // neither overwrites nor ignores those pixels.
    cairo_surface_flush(s);
    // The row stride is counted in components, which are bytes here.
    if (!png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                               nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(s);
        return nullptr;
    }
    // The rows arrive with straight alpha, which the surface must hold premultiplied.
    if (hasAlpha) premultiplyInPlace(s);
    cairo_surface_mark_dirty(s);
    return s;
}

struct PngSource {
    const std::vector<std::uint8_t>* bytes;
    size_t offset = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Written as a subtraction so offset + length cannot wrap, as offset never exceeds the size. A
    // short read ends in png_error and so in pngFail's longjmp.
    if (length > source->bytes->size() - source->offset) png_error(png, "truncated");
    std::copy_n(source->bytes->data() + source->offset, length, out);
    source->offset += length;
}

// Errors jump back to the setjmp in runPngStream; warnings are dropped.
void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

// Everything that longjmp may skip lives outside the decoding function's frame.
struct PngStream {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source;
    cairo_surface_t* surface = nullptr;
    std::vector<std::uint8_t> line;
    std::vector<std::uint32_t> pixels;
    std::unique_ptr<Downsampler> sampler;
};

// A reduced copy, read row by row: only the reduced surface and one row are held.
bool runPngStream(PngStream& d, PixelSize target) {
    // Every libpng error lands here and returns false; the caller then destroys the read structs
    // and any surface already made.
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, &d.source, readPngBytes);
    png_read_info(d.png, d.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // Interlaced pictures are decoded whole instead (decodePng).
    if (interlace != PNG_INTERLACE_NONE) return false;
    // After these transforms each row is 8-bit RGBA: palettes, low depths and transparency chunks
    // expand, 16-bit drops to 8, gray becomes RGB and an opaque alpha is added where there is
    // none. The row-size check confirms four bytes per pixel before any buffer is sized from
    // width.
    png_set_expand(d.png);
    png_set_strip_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != static_cast<size_t>(width) * 4) return false;
    d.surface = newImageSurface(static_cast<int>(target.width), static_cast<int>(target.height));
    if (!d.surface) return false;
    cairo_surface_flush(d.surface);
    d.line.resize(static_cast<size_t>(width) * 4);
    d.pixels.resize(width);
    d.sampler = std::make_unique<Downsampler>(static_cast<int>(width), static_cast<int>(height), d.surface);
    // Each row is premultiplied into pixels and averaged into the target at once, so memory stays
    // at one source row plus the reduced surface.
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(d.png, d.line.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            const std::uint8_t* p = &d.line[static_cast<size_t>(x) * 4];
            d.pixels[x] = premultiplied(p[0], p[1], p[2], p[3]);
        }
        d.sampler->addRow(static_cast<int>(y), d.pixels.data());
    }
    d.sampler->finish();
    cairo_surface_mark_dirty(d.surface);
    return true;
}

cairo_surface_t* decodeReducedPng(const std::vector<std::uint8_t>& bytes, PixelSize target) {
    // On the heap so its contents stay valid across a longjmp out of runPngStream.
    auto d = std::make_unique<PngStream>();
    d->source.bytes = &bytes;
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (d->png) d->info = png_create_info_struct(d->png);
    bool ok = d->info && runPngStream(*d, target);
    // The read structs are released on every path; the surface is kept only on success.
    if (d->png) png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, nullptr);
    if (ok) return d->surface;
    if (d->surface) cairo_surface_destroy(d->surface);
    return nullptr;
}

// The interlace method of the header chunk, which libpng has already checked is the first one:
// 8 bytes of signature, the chunk's length and type, width, height, depth, colour type,
// compression and filter methods.
bool isInterlacedPng(const std::vector<std::uint8_t>& bytes) {
    // Sums to 28, the index of the header's interlace byte.
    constexpr size_t kInterlaceByte = 8 + 4 + 4 + 4 + 4 + 1 + 1 + 1 + 1;
    return bytes.size() > kInterlaceByte && bytes[kInterlaceByte] != PNG_INTERLACE_NONE;
}

// A reduced copy of a whole decoded picture; the whole one is released.
cairo_surface_t* reducedCopy(cairo_surface_t* whole, PixelSize target) {
    // The whole surface is destroyed whether or not the reduced one could be made; a failed
    // allocation returns null.
    cairo_surface_t* s = newImageSurface(static_cast<int>(target.width), static_cast<int>(target.height));
    if (s) {
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(whole), h = cairo_image_surface_get_height(whole);
        Downsampler sampler(w, h, s);
        for (int y = 0; y < h; ++y) sampler.addRow(y, row(whole, y));
        sampler.finish();
        cairo_surface_mark_dirty(s);
    }
    cairo_surface_destroy(whole);
    return s;
}

cairo_surface_t* decodePng(const std::vector<std::uint8_t>& bytes, std::optional<Size> fill) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is read here, so the size check runs before any pixel memory is taken.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    if (!sizeAcceptable(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    PixelSize target = fillTarget(image.width, image.height, fill);
    // No reduction is needed, so the simplified reader decodes the picture whole.
    if (target.width == image.width && target.height == image.height) return decodeWholePng(image, bytes);
    // Interlaced rows arrive in passes over the whole picture, so it is decoded whole (within the
    // same pixel bound as any picture) and reduced afterwards.
    if (isInterlacedPng(bytes)) {
        cairo_surface_t* whole = decodeWholePng(image, bytes);
        return whole ? reducedCopy(whole, target) : nullptr;
    }
    // The reduced path reads the bytes again with the lower-level API, so the simplified reader is
    // released first.
    png_image_free(&image);
    return decodeReducedPng(bytes, target);
}

struct JpegError {
    // Must stay the first member: the error callbacks cast the library's err pointer back to
    // JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated = false;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings stay quiet; a picture whose data ends early is noted, as it is no whole picture.
void jpegQuiet(j_common_ptr info, int level) {
    // libjpeg passes -1 for warnings; the end-of-data warning is the one that marks a truncated
    // stream.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(info->err)->truncated = true;
}

// A surface pixel in memory, as libjpeg-turbo can write it (its alpha byte is always 255).
constexpr J_COLOR_SPACE kJpegSurfaceSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Everything that longjmp may skip lives outside this function's frame.
struct JpegDecode {
    jpeg_decompress_struct info{};
    JpegError error{};
    cairo_surface_t* surface = nullptr;
    std::vector<std::uint8_t> line;
    std::vector<std::uint32_t> pixels;
    std::unique_ptr<Downsampler> sampler;
};

// One decoded JPEG pixel (gray, RGB or inverted CMYK), opaque, as the surface stores it.
std::uint32_t opaquePixel(const std::uint8_t* in, int comps, bool cmyk) {
    // Gray input repeats its one component into all three channels.
    unsigned r = in[0], g = comps >= 3 ? in[1] : in[0], b = comps >= 3 ? in[2] : in[0];
    if (cmyk) {
        // Adobe writes CMYK inverted: each channel is already (1 - ink).
        unsigned k = in[3];
        // Example: an inverted component of 255 with K at 128 gives 255 * 128 / 255 = 128.
        r = r * k / 255;
        g = g * k / 255;
        b = b * k / 255;
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// libjpeg-turbo decodes at n/8 of the size for n = 1..8: the smallest that still covers the target.
void chooseJpegScale(jpeg_decompress_struct& info, PixelSize target) {
    // Example: 4000 x 3000 reduced to 1100 x 825 gives factor 0.275, and 8 * 0.275 = 2.2 rounds up
    // to 3. The picture then decodes at 3/8, 1500 x 1125, and Downsampler reduces it further. The
    // 1e-9 keeps an exact 2.0 from rounding up to 3 through float error.
    double factor = std::max(static_cast<double>(target.width) / info.image_width,
                             static_cast<double>(target.height) / info.image_height);
    info.scale_num = static_cast<unsigned>(std::clamp(static_cast<int>(std::ceil(factor * 8 - 1e-9)), 1, 8));
    info.scale_denom = 8;
}

void readJpegRows(JpegDecode& d, int comps, bool cmyk) {
    const int width = static_cast<int>(d.info.output_width);
    // Colour pictures arrive as the surface's own opaque pixels, straight into place.
    const bool direct = d.info.out_color_space == kJpegSurfaceSpace;
    while (d.info.output_scanline < d.info.output_height) {
        const int y = static_cast<int>(d.info.output_scanline);
        // With a sampler, each row lands in pixels and is averaged in; without one, it is written
        // into its own surface row.
        std::uint32_t* out = d.sampler ? d.pixels.data() : row(d.surface, y);
        JSAMPROW rows[1] = {direct ? reinterpret_cast<JSAMPROW>(out) : d.line.data()};
        jpeg_read_scanlines(&d.info, rows, 1);
        // Gray and CMYK rows go through line and are converted one pixel at a time.
        if (!direct)
            for (int x = 0; x < width; ++x)
                out[x] = opaquePixel(d.line.data() + static_cast<size_t>(x) * comps, comps, cmyk);
        if (d.sampler) d.sampler->addRow(y, out);
    }
    if (d.sampler) d.sampler->finish();
}

bool runJpegDecode(JpegDecode& d, const std::vector<std::uint8_t>& bytes, std::optional<Size> fill) {
    d.info.err = jpeg_std_error(&d.error.mgr);
    d.error.mgr.error_exit = jpegFail;
    d.error.mgr.emit_message = jpegQuiet;
    // Any libjpeg error returns here; the struct is destroyed, and decodeJpeg destroys a surface
    // already made.
    if (setjmp(d.error.jump)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.info, TRUE);
    // YCCK pictures are asked for as CMYK and converted by opaquePixel like plain CMYK.
    bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    const bool colour = d.info.num_components == 3 && !cmyk;
    // Three-component colour is decoded straight into the surface layout; other pictures are asked
    // for as RGB and converted afterwards.
    d.info.out_color_space = cmyk ? JCS_CMYK : colour ? kJpegSurfaceSpace : JCS_RGB;
    // Checked after the header and before any decoding work or pixel allocation.
    if (!sizeAcceptable(d.info.image_width, d.info.image_height)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    PixelSize target = fillTarget(d.info.image_width, d.info.image_height, fill);
    // The scale is reduced only when the bound is smaller than the picture; otherwise the picture
    // decodes at full size.
    if (target.width < d.info.image_width || target.height < d.info.image_height) chooseJpegScale(d.info, target);
    jpeg_start_decompress(&d.info);
    const int width = static_cast<int>(d.info.output_width), height = static_cast<int>(d.info.output_height);
    // The target never exceeds what is actually decoded.
    target.width = std::min<long long>(target.width, width);
    target.height = std::min<long long>(target.height, height);
    d.surface = newImageSurface(static_cast<int>(target.width), static_cast<int>(target.height));
    if (!d.surface) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    cairo_surface_flush(d.surface);
    const int comps = d.info.output_components;
    d.line.resize(static_cast<size_t>(width) * comps);
    // A Downsampler is used only when the decoded size still differs from the target.
    if (target.width != width || target.height != height) {
        d.pixels.resize(width);
        d.sampler = std::make_unique<Downsampler>(width, height, d.surface);
    }
    readJpegRows(d, comps, cmyk);
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    cairo_surface_mark_dirty(d.surface);
    // A truncated stream decodes to the end without error but is refused here, so decodeJpeg frees
    // the surface.
    return !d.error.truncated;
}

cairo_surface_t* decodeJpeg(const std::vector<std::uint8_t>& bytes, std::optional<Size> fill) {
    auto d = std::make_unique<JpegDecode>();
    if (runJpegDecode(*d, bytes, fill)) return d->surface;
    if (d->surface) cairo_surface_destroy(d->surface);
    return nullptr;
}

struct JpegEncode {
    jpeg_compress_struct info{};
    JpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> line;
};

bool runJpegEncode(JpegEncode& e, cairo_surface_t* s, int quality) {
    e.info.err = jpeg_std_error(&e.error.mgr);
    e.error.mgr.error_exit = jpegFail;
    e.error.mgr.emit_message = jpegQuiet;
    if (setjmp(e.error.jump)) {
        jpeg_destroy_compress(&e.info);
        return false;
    }
    jpeg_create_compress(&e.info);
    // The library allocates and grows the buffer; jpegRepresentation copies it out and frees it.
    jpeg_mem_dest(&e.info, &e.buffer, &e.size);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    e.info.image_width = static_cast<JDIMENSION>(w);
    e.info.image_height = static_cast<JDIMENSION>(h);
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    e.line.resize(static_cast<size_t>(w) * 3);
    cairo_surface_flush(s);
    while (e.info.next_scanline < e.info.image_height) {
        // Transparent parts come out over black, as premultiplied pixels are.
        const std::uint32_t* in = row(s, static_cast<int>(e.info.next_scanline));
        for (int x = 0; x < w; ++x) {
            const auto at = static_cast<size_t>(x) * 3;
            // Red, green and blue from each 0xAARRGGBB word; alpha is dropped.
            e.line[at] = static_cast<std::uint8_t>(in[x] >> 16);
            e.line[at + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            e.line[at + 2] = static_cast<std::uint8_t>(in[x]);
        }
        JSAMPROW rows[1] = {e.line.data()};
        jpeg_write_scanlines(&e.info, rows, 1);
    }
    jpeg_finish_compress(&e.info);
    jpeg_destroy_compress(&e.info);
    return true;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    // Cairo's PNG writer calls this with each chunk of output, which is appended in order.
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A picture file whole, or none when it is missing, no regular file or larger than the bound.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
    return FileManager::contentsAtPath<std::vector<std::uint8_t>>(path, Image::kMaxFileBytes);
}

bool hasPictureExtension(const std::string& name, std::string& stem, std::string& ext) {
    // The last dot splits the name: photo.v2.png gives stem photo.v2 and extension png. Only
    // lower-case extensions count, so icon.PNG is looked up as a name without extension.
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    ext = name.substr(dot + 1);
    stem = name.substr(0, dot);
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

// A resource picture still in use somewhere is shared rather than decoded again (a screen sets
// its background each time it appears). Only resources: files such as the custom background can
// change under the same path.
struct SharedResources {
    std::mutex lock;
    // Weak references: the map keeps no picture alive, and an entry expires once its last user
    // drops it. Keys stay until forgetSharedResourcesForTesting clears them.
    std::unordered_map<std::string, std::weak_ptr<Image>> inUse;
};

SharedResources& sharedResources() {
    static SharedResources resources;
    return resources;
}

// A part of `source` on whole pixels at its own size, as a surface over the same pixels (which
// it keeps alive), or none when the part needs redrawing. Pictures never change once made, so
// sharing them is safe, and a background cropped to the screen costs no copy.
cairo_surface_t* sharedPart(cairo_surface_t* source, Rect part, int pixelWidth, int pixelHeight) {
    const cairo_format_t format = cairo_image_surface_get_format(source);
    // Both formats are four bytes per pixel, which the address arithmetic below relies on.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
    // Only a part taken at its own size can be shared; any scaling needs new pixels.
    if (part.width() != pixelWidth || part.height() != pixelHeight) return nullptr;
    const double x = part.minX(), y = part.minY();
    // A fractional or negative origin cannot start on a pixel.
    if (x != std::floor(x) || y != std::floor(y) || x < 0 || y < 0) return nullptr;
    if (part.maxX() > cairo_image_surface_get_width(source) || part.maxY() > cairo_image_surface_get_height(source))
        return nullptr;
    cairo_surface_flush(source);
    const int stride = cairo_image_surface_get_stride(source);
    // The view starts at the part's first pixel and keeps the source's stride, so each of its rows
    // steps over the rest of the source row.
    unsigned char* first = cairo_image_surface_get_data(source) + static_cast<std::ptrdiff_t>(y) * stride +
                           static_cast<std::ptrdiff_t>(x) * 4;
    cairo_surface_t* view = cairo_image_surface_create_for_data(first, format, pixelWidth, pixelHeight, stride);
    static const cairo_user_data_key_t kSource{};
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(view, &kSource, cairo_surface_reference(source), [](void* held) {
            cairo_surface_destroy(static_cast<cairo_surface_t*>(held));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(view);
        return nullptr;
    }
    return view;
}

std::shared_ptr<Image> sharedResource(const std::string& path) {
    auto& [lock, inUse] = sharedResources();
    std::unique_lock guard(lock);
    // A picture still in use is returned without decoding.
    if (auto image = inUse[path].lock()) return image;
    // The lock is released while decoding, so other lookups are not held up behind a slow file.
    guard.unlock();
    auto image = Image::imageWithContentsOfFile(path);
    guard.lock();
    auto& slot = inUse[path];
    // Another thread may have stored the same path meanwhile; its picture wins, so only one is
    // kept in use.
    if (auto decodedMeanwhile = slot.lock()) return decodedMeanwhile;
    slot = image;
    return image;
}

}  // namespace

void Image::forgetSharedResourcesForTesting() {
    auto& resources = sharedResources();
    std::lock_guard guard(resources.lock);
    resources.inUse.clear();
}

// Takes ownership of the surface; a scale of zero or less becomes 1.
Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1.0) {}

Image::~Image() { cairo_surface_destroy(surface_); }

std::shared_ptr<Image> Image::decode(const std::vector<std::uint8_t>& bytes, double scale, std::optional<Size> fill) {
    cairo_surface_t* s = nullptr;
    // The signature picks the decoder, not any file name; other formats give null.
    if (isPng(bytes.data(), bytes.size()))
        s = decodePng(bytes, fill);
    else if (isJpeg(bytes.data(), bytes.size()))
        s = decodeJpeg(bytes, fill);
    if (!s) return nullptr;
    return std::shared_ptr<Image>(new Image(s, scale));
}

bool Image::hasPictureSignature(const std::uint8_t* bytes, size_t size) {
    return isPng(bytes, size) || isJpeg(bytes, size);
}

std::shared_ptr<Image> Image::fromData(const std::vector<std::uint8_t>& bytes, double scale) {
    return decode(bytes, scale, std::nullopt);
}

std::shared_ptr<Image> Image::fromData(const std::vector<std::uint8_t>& bytes, Size fillPixels) {
    return decode(bytes, 1.0, fillPixels);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return nullptr;
    double scale = path.find("@2x.") != std::string::npos ? 2.0 : path.find("@3x.") != std::string::npos ? 3.0 : 1.0;
    return fromData(*bytes, scale);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path, Size fillPixels) {
    auto bytes = readFile(path);
    if (!bytes) return nullptr;
    // A fill bound works in pixels, so the result has scale 1.
    return fromData(*bytes, fillPixels);
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
    const Bundle& bundle = Bundle::main();
    std::string stem, ext;
    if (hasPictureExtension(name, stem, ext)) {
        auto path = bundle.pathForResource(stem, ext);
        return path ? sharedResource(*path) : nullptr;
    }
    for (const char* type : {"png", "jpg"}) {
        if (auto path = bundle.pathForResource(name + "@2x", type)) return sharedResource(*path);
        if (auto path = bundle.pathForResource(name, type)) return sharedResource(*path);
    }
    return nullptr;
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (!sizeAcceptable(w, h)) return nullptr;
    // The caller's surface is copied, not taken: SOURCE replaces the destination pixels, alpha
    // included.
    cairo_surface_t* copy = newImageSurface(w, h);
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<Image>(new Image(copy, scale));
}

std::shared_ptr<Image> Image::filled(int pixelWidth, int pixelHeight, Color color, double scale) {
    if (!sizeAcceptable(pixelWidth, pixelHeight)) return nullptr;
    cairo_surface_t* s = newImageSurface(pixelWidth, pixelHeight);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    // SOURCE stores the colour as given, translucent ones included, rather than blending it over
    // the new surface.
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<Image>(new Image(s, scale));
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
// In points: 200 x 100 pixels at scale 2 are 100 x 50.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

std::optional<Color> Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return std::nullopt;
    cairo_surface_flush(surface_);
    std::uint32_t p = row(surface_, y)[x];
    float a = static_cast<float>(p >> 24);
    // Undoes premultiplication. Rounding can leave a component above alpha, hence the clamp to 1,
    // and fully transparent pixels report zero colour.
    auto channel = [a](std::uint32_t c) { return a > 0 ? std::min(1.0f, static_cast<float>(c) / a) : 0.0f; };
    return Color::rgba(channel((p >> 16) & 0xFF), channel((p >> 8) & 0xFF), channel(p & 0xFF), a / 255.0f);
}

// Takes ownership of surface, keeping this picture's scale and rendering mode.
std::shared_ptr<Image> Image::copyWith(cairo_surface_t* surface) const {
    auto copy = std::shared_ptr<Image>(new Image(surface, scale_));
    copy->mode_ = mode_;
    return copy;
}

std::shared_ptr<Image> Image::imageWithRenderingMode(RenderingMode mode) const {
    // Shares the same surface through a new reference; no pixels are copied.
    auto copy = copyWith(cairo_surface_reference(surface_));
    copy->mode_ = mode;
    return copy;
}

std::shared_ptr<Image> Image::tinted(Color color) const {
    cairo_surface_t* s = newImageSurface(pixelWidth(), pixelHeight());
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    // The picture's alpha masks the colour, so its own colours are lost; AlwaysOriginal keeps draw
    // from tinting the result again.
    cairo_mask_surface(cr, surface_, 0, 0);
    cairo_destroy(cr);
    auto copy = copyWith(s);
    copy->mode_ = RenderingMode::AlwaysOriginal;
    return copy;
}

std::shared_ptr<Image> Image::cropped(Rect rect) const {
    // Points become pixels with outward rounding: x from 10.2 to 15.2 at scale 2 covers pixels 20
    // up to 31. Sides are clamped to the picture, and a rect wholly outside it gives null.
    int x0 = std::clamp(static_cast<int>(std::floor(rect.minX() * scale_)), 0, pixelWidth());
    int y0 = std::clamp(static_cast<int>(std::floor(rect.minY() * scale_)), 0, pixelHeight());
    int x1 = std::clamp(static_cast<int>(std::ceil(rect.maxX() * scale_)), 0, pixelWidth());
    int y1 = std::clamp(static_cast<int>(std::ceil(rect.maxY() * scale_)), 0, pixelHeight());
    if (x1 <= x0 || y1 <= y0) return nullptr;
    cairo_surface_t* s = newImageSurface(x1 - x0, y1 - y0);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, surface_, -x0, -y0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copyWith(s);
}

std::shared_ptr<Image> Image::regionScaled(Rect pixelRect, int pixelWidth, int pixelHeight, double scale) const {
    if (pixelRect.isEmpty() || !sizeAcceptable(pixelWidth, pixelHeight)) return nullptr;
    // A whole-pixel part at its own size shares this picture's pixels; any other part is resampled
    // below.
    cairo_surface_t* s = sharedPart(surface_, pixelRect, pixelWidth, pixelHeight);
    if (s) {
        auto part = std::shared_ptr<Image>(new Image(s, scale));
        part->mode_ = mode_;
        return part;
    }
    s = newImageSurface(pixelWidth, pixelHeight);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    // Example: a 100 x 50 region drawn into 200 x 100 pixels scales by 2 each way, after the
    // translate moves the region's corner to the origin.
    cairo_scale(cr, pixelWidth / pixelRect.width(), pixelHeight / pixelRect.height());
    cairo_translate(cr, -pixelRect.minX(), -pixelRect.minY());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface_);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // PAD repeats edge pixels, so filtering at the region's border samples the picture rather than
    // transparency outside it.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    auto copy = std::shared_ptr<Image>(new Image(s, scale));
    copy->mode_ = mode_;
    return copy;
}

std::vector<std::uint8_t> Image::jpegRepresentation(double quality) const {
    // 0.85 gives 85, and 0 gives 0, which is raised to 1 below; values outside 0 to 1 are clamped
    // first.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    auto e = std::make_unique<JpegEncode>();
    bool ok = runJpegEncode(*e, surface_, std::max(q, 1));
    std::vector<std::uint8_t> out;
    if (ok && e->buffer) out.assign(e->buffer, e->buffer + e->size);
    // The library's buffer is freed on every path, empty output included.
    std::free(e->buffer);
    return out;
}

std::vector<std::uint8_t> Image::pngRepresentation() const {
    std::vector<std::uint8_t> out;
    // A failed write returns an empty vector rather than a partial PNG.
    if (cairo_surface_write_to_png_stream(surface_, appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

void Image::draw(cairo_t* cr, Rect rect, double alpha, std::optional<Color> tint) const {
    if (!cr || rect.isEmpty() || alpha <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, rect.minX(), rect.minY());
    // Maps the whole surface onto rect, whatever its scale.
    cairo_scale(cr, rect.width() / pixelWidth(), rect.height() / pixelHeight());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface_);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Tinting uses only the picture's alpha as a mask, with the tint's alpha multiplied by alpha;
    // AlwaysOriginal pictures are painted as they are.
    if (tint && mode_ != RenderingMode::AlwaysOriginal) {
        cairo_set_source_rgba(cr, tint->red, tint->green, tint->blue, tint->alpha * alpha);
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

std::string Image::description() const {
    char text[96];
    // snprintf cuts the text to fit the buffer rather than writing past it.
    std::snprintf(text, sizeof text, "<Image %gx%g @%gx>", size().width, size().height, scale_);
    return text;
}

}  // namespace platform
