/*
 * Builds the ARGB32 cairo surfaces that pictures are drawn into. A buffer of at least one huge
 * page gets its own anonymous mapping, aligned to a 2 MB boundary and marked for huge pages. cairo
 * then owns that mapping through user data, whose destroy callback unmaps it along with the
 * surface. If the mapping or any cairo step fails, the surface falls back to cairo's own
 * allocation.
 */
#include "platform/ui/ImageSurface.h"

#include <cairo.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Mapping {
    void* start;
    std::size_t length;
};

// cairo tells user data apart by the key's address, so the key's contents are never read.
const cairo_user_data_key_t kMappingKey{};

void unmap(void* data) {
    auto* mapping = static_cast<Mapping*>(data);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

// `length` bytes (a whole number of huge pages) starting on a huge page's boundary, cleared.
void* mapAligned(std::size_t length) {
    void* mapping = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    auto* raw = static_cast<char*>(mapping);
    // Bytes to skip so that the start lands on a boundary. If raw is 4096 past a boundary, head is
    // 2 MB minus 4096. If raw is already aligned, the outer modulo turns 2 MB into 0.
    const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(raw) % kHugePage) % kHugePage;
    char* aligned = raw + head;
    // The mapping asked for one extra huge page. Its unaligned head and the leftover tail (2 MB
    // minus head, so the whole extra page when head is 0) are given back, leaving exactly `length`
    // bytes.
    if (head > 0) ::munmap(raw, head);
    ::munmap(aligned + length, kHugePage - head);
    return aligned;
}

cairo_surface_t* onHugePages(int width, int height, int stride, std::size_t bytes) {
    // Rounds up to whole huge pages. A 640 x 1136 picture has stride 2560 and 2,908,160 bytes, so
    // it gets two pages (4,194,304 bytes).
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* pixels = mapAligned(length);
    if (!pixels) return nullptr;
    ::madvise(pixels, length, MADV_HUGEPAGE);  // a hint: refused, the pages are the usual ones
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, stride);
    // Until the user data is set, this code owns the mapping; once set, cairo unmaps it when the
    // surface is destroyed.
    auto* mapping = new Mapping{pixels, length};
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(surface, &kMappingKey, mapping, unmap) == CAIRO_STATUS_SUCCESS)
        return surface;
    // The surface is destroyed before the pixels it points at are unmapped.
    cairo_surface_destroy(surface);
    unmap(mapping);
    return nullptr;
}

}  // namespace

cairo_surface_t* newImageSurface(int width, int height) {
    // cairo gives a negative stride for widths it cannot hold. Those sizes, and non-positive
    // heights, skip the huge-page path.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride > 0 && height > 0) {
        const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        // Buffers smaller than one huge page would waste most of a 2 MB mapping, so they use
        // cairo's allocation.
        if (bytes >= kHugePage)
            if (cairo_surface_t* surface = onHugePages(width, height, stride, bytes)) return surface;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A refused size or failed allocation yields an error surface, which is released so that
    // callers only see null.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

}  // namespace platform
