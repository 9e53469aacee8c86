#include "platform/ui/Image.h"

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Bundle.h"

namespace platform {

namespace {

// Larger pictures are refused rather than decoded.
constexpr long long maxPixels = 64LL * 1024 * 1024;
constexpr int maxSide = 16384;

bool sizeAcceptable(long long w, long long h) {
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

std::uint32_t premultiplied(unsigned r, unsigned g, unsigned b, unsigned a) {
    auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

cairo_surface_t* newSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

std::uint32_t* row(cairo_surface_t* s, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

// The surface's pixels are native-endian 32-bit words: B, G, R, A in memory on little-endian.
constexpr png_uint_32 surfacePngFormat =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// Straight alpha into premultiplied, in place; opaque pixels stay as they are.
void premultiplyInPlace(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* pixels = row(s, y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = pixels[x];
            unsigned a = p >> 24;
            if (a != 255) pixels[x] = premultiplied((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, a);
        }
    }
}

bool isPng(const std::vector<std::uint8_t>& b) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= 8 && std::equal(sig, sig + 8, b.begin());
}

bool isJpeg(const std::vector<std::uint8_t>& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Rows are decoded straight into the surface's memory.
cairo_surface_t* decodePng(const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    cairo_surface_t* s = sizeAcceptable(image.width, image.height)
                             ? newSurface(static_cast<int>(image.width), static_cast<int>(image.height))
                             : nullptr;
    if (!s) {
        png_image_free(&image);
        return nullptr;
    }
    const bool hasAlpha = image.format & PNG_FORMAT_FLAG_ALPHA;  // a transparency chunk counts too
    image.format = surfacePngFormat;
    cairo_surface_flush(s);
    // The row stride is counted in components, which are bytes here.
    if (!png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                               nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (hasAlpha) premultiplyInPlace(s);
    cairo_surface_mark_dirty(s);
    return s;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

// Everything that longjmp may skip lives outside this function's frame.
struct JpegDecode {
    jpeg_decompress_struct info{};
    JpegError error{};
    cairo_surface_t* surface = nullptr;
    std::vector<std::uint8_t> line;
};

// One decoded JPEG pixel (gray, RGB or inverted CMYK), opaque, as the surface stores it.
std::uint32_t opaquePixel(const std::uint8_t* in, int comps, bool cmyk) {
    unsigned r = in[0], g = comps >= 3 ? in[1] : in[0], b = comps >= 3 ? in[2] : in[0];
    if (cmyk) {
        // Adobe writes CMYK inverted: each channel is already (1 - ink).
        unsigned k = in[3];
        r = r * k / 255;
        g = g * k / 255;
        b = b * k / 255;
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

bool runJpegDecode(JpegDecode& d, const std::vector<std::uint8_t>& bytes) {
    d.info.err = jpeg_std_error(&d.error.mgr);
    d.error.mgr.error_exit = jpegFail;
    d.error.mgr.emit_message = jpegQuiet;
    if (setjmp(d.error.jump)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.info, TRUE);
    bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!sizeAcceptable(d.info.image_width, d.info.image_height)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_start_decompress(&d.info);
    const int width = static_cast<int>(d.info.output_width);
    const int comps = d.info.output_components;
    d.surface = newSurface(width, static_cast<int>(d.info.output_height));
    if (!d.surface) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    cairo_surface_flush(d.surface);
    d.line.resize(static_cast<size_t>(width) * comps);
    while (d.info.output_scanline < d.info.output_height) {
        std::uint32_t* out = row(d.surface, static_cast<int>(d.info.output_scanline));
        JSAMPROW rows[1] = {d.line.data()};
        jpeg_read_scanlines(&d.info, rows, 1);
        for (int x = 0; x < width; ++x)
            out[x] = opaquePixel(d.line.data() + static_cast<size_t>(x) * comps, comps, cmyk);
    }
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    cairo_surface_mark_dirty(d.surface);
    return true;
}

cairo_surface_t* decodeJpeg(const std::vector<std::uint8_t>& bytes) {
    auto d = std::make_unique<JpegDecode>();
    if (runJpegDecode(*d, bytes)) return d->surface;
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
            e.line[x * 3] = static_cast<std::uint8_t>(in[x] >> 16);
            e.line[x * 3 + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            e.line[x * 3 + 2] = static_cast<std::uint8_t>(in[x]);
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
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

bool hasPictureExtension(const std::string& name, std::string& stem, std::string& ext) {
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
    std::unordered_map<std::string, std::weak_ptr<Image>> inUse;
};

SharedResources& sharedResources() {
    static SharedResources resources;
    return resources;
}

std::shared_ptr<Image> sharedResource(const std::string& path) {
    auto& [lock, inUse] = sharedResources();
    std::unique_lock guard(lock);
    if (auto image = inUse[path].lock()) return image;
    guard.unlock();
    auto image = Image::imageWithContentsOfFile(path);
    guard.lock();
    auto& slot = inUse[path];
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

Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1.0) {}

Image::~Image() { cairo_surface_destroy(surface_); }

std::shared_ptr<Image> Image::fromData(const std::vector<std::uint8_t>& bytes, double scale) {
    cairo_surface_t* s = nullptr;
    if (isPng(bytes)) s = decodePng(bytes);
    else if (isJpeg(bytes)) s = decodeJpeg(bytes);
    if (!s) return nullptr;
    return std::shared_ptr<Image>(new Image(s, scale));
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return nullptr;
    double scale = path.find("@2x.") != std::string::npos ? 2.0 : path.find("@3x.") != std::string::npos ? 3.0 : 1.0;
    return fromData(*bytes, scale);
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
    cairo_surface_t* copy = newSurface(w, h);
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
    cairo_surface_t* s = newSurface(pixelWidth, pixelHeight);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<Image>(new Image(s, scale));
}

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

std::optional<Color> Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return std::nullopt;
    cairo_surface_flush(surface_);
    std::uint32_t p = row(surface_, y)[x];
    float a = static_cast<float>(p >> 24);
    auto channel = [a](std::uint32_t c) { return a > 0 ? std::min(1.0f, static_cast<float>(c) / a) : 0.0f; };
    return Color::rgba(channel((p >> 16) & 0xFF), channel((p >> 8) & 0xFF), channel(p & 0xFF), a / 255.0f);
}

std::shared_ptr<Image> Image::copyWith(cairo_surface_t* surface) const {
    auto copy = std::shared_ptr<Image>(new Image(surface, scale_));
    copy->mode_ = mode_;
    return copy;
}

std::shared_ptr<Image> Image::imageWithRenderingMode(RenderingMode mode) const {
    auto copy = copyWith(cairo_surface_reference(surface_));
    copy->mode_ = mode;
    return copy;
}

std::shared_ptr<Image> Image::tinted(Color color) const {
    cairo_surface_t* s = newSurface(pixelWidth(), pixelHeight());
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_mask_surface(cr, surface_, 0, 0);
    cairo_destroy(cr);
    auto copy = copyWith(s);
    copy->mode_ = RenderingMode::AlwaysOriginal;
    return copy;
}

std::shared_ptr<Image> Image::cropped(Rect rect) const {
    int x0 = std::clamp(static_cast<int>(std::floor(rect.minX() * scale_)), 0, pixelWidth());
    int y0 = std::clamp(static_cast<int>(std::floor(rect.minY() * scale_)), 0, pixelHeight());
    int x1 = std::clamp(static_cast<int>(std::ceil(rect.maxX() * scale_)), 0, pixelWidth());
    int y1 = std::clamp(static_cast<int>(std::ceil(rect.maxY() * scale_)), 0, pixelHeight());
    if (x1 <= x0 || y1 <= y0) return nullptr;
    cairo_surface_t* s = newSurface(x1 - x0, y1 - y0);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, surface_, -x0, -y0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copyWith(s);
}

std::vector<std::uint8_t> Image::jpegRepresentation(double quality) const {
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    auto e = std::make_unique<JpegEncode>();
    bool ok = runJpegEncode(*e, surface_, std::max(q, 1));
    std::vector<std::uint8_t> out;
    if (ok && e->buffer) out.assign(e->buffer, e->buffer + e->size);
    std::free(e->buffer);
    return out;
}

std::vector<std::uint8_t> Image::pngRepresentation() const {
    std::vector<std::uint8_t> out;
    if (cairo_surface_write_to_png_stream(surface_, appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

void Image::draw(cairo_t* cr, Rect rect, double alpha, std::optional<Color> tint) const {
    if (!cr || rect.isEmpty() || alpha <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, rect.minX(), rect.minY());
    cairo_scale(cr, rect.width() / pixelWidth(), rect.height() / pixelHeight());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface_);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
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
    std::snprintf(text, sizeof text, "<Image %gx%g @%gx>", size().width, size().height, scale_);
    return text;
}

}  // namespace platform
