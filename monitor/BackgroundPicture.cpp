/*
 * pictureFor derives a key from the custom file's presence, time and size, or else from the theme,
 * plus the pixel size and content mode. While the key is unchanged it returns the cached picture.
 * Otherwise prepare decodes the picture and crops and scales it to the visible part. key_ and
 * picture_ form a cache of one entry.
 */
#include "monitor/BackgroundPicture.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/ui/ImageView.h"

using platform::Image;
using platform::Rect;
using platform::Size;

namespace {
// Looked up in the documents folder.
constexpr const char* kCustomBackgroundFile = "bg.png";
}  // namespace

BackgroundPicture::Key BackgroundPicture::keyFor(long themeIndex, Size pixels, platform::ContentMode mode) {
    Key key{false, {}, {}, 0, pixels, mode};
    const std::string custom = platform::FileManager::documentPath(kCustomBackgroundFile);
    std::error_code ec;
    // A failed existence check counts as no custom file, so the theme picture is used.
    if (std::filesystem::exists(custom, ec)) {
        // A replaced file differs in time or length.
        key.custom = true;
        key.source = custom;
        key.modified = std::filesystem::last_write_time(custom, ec);
        key.bytes = std::filesystem::file_size(custom, ec);
    } else {
        // Theme 2, for example, uses the picture named "main_bg_2".
        key.source = platform::format("main_bg_%ld", themeIndex);
    }
    return key;
}

std::shared_ptr<Image> BackgroundPicture::pictureFor(long themeIndex, Size viewSize, double scale,
                                                     platform::ContentMode mode) {
    // A 375×667 view at scale 2 gives pixels of 750×1334.
    Key key = keyFor(themeIndex, {std::round(viewSize.width * scale), std::round(viewSize.height * scale)}, mode);
    // A matching key skips decoding entirely.
    if (key_ && *key_ == key) return picture_;
    picture_ = prepare(key, viewSize, scale);
    key_ = key;
    return picture_;
}

std::shared_ptr<Image> BackgroundPicture::prepare(const Key& key, Size viewSize, double scale) {
    // The custom file is decoded bounded by the target pixels. The theme picture is loaded by
    // name.
    auto source = key.custom ? Image::imageWithContentsOfFile(key.source, key.pixels) : Image::imageNamed(key.source);
    // A missing picture or a zero pixel size returns the source uncut.
    if (!source || key.pixels.width < 1 || key.pixels.height < 1) return source;
    // The part of the picture the view shows, at the view's pixels.
    const Rect bounds({0, 0}, viewSize);
    const Rect content = platform::ImageView::contentRect(source->size(), bounds, key.mode);
    const double left = std::max(content.minX(), 0.0), top = std::max(content.minY(), 0.0);
    const double right = std::min(content.maxX(), viewSize.width), bottom = std::min(content.maxY(), viewSize.height);
    // Returns the source as it is when none of the content falls inside the view.
    if (right <= left || bottom <= top) return source;
    // Source pixels per view point. For example, content 200 points wide over an image 1000 pixels
    // wide gives 5.
    const double perPointX = source->pixelWidth() / content.width(),
                 perPointY = source->pixelHeight() / content.height();
    // Maps the visible part of the content, in view points, to a rectangle in source pixels.
    const Rect region{(left - content.minX()) * perPointX, (top - content.minY()) * perPointY,
                      (right - left) * perPointX, (bottom - top) * perPointY};
    auto prepared = source->regionScaled(region, static_cast<int>(std::lround((right - left) * scale)),
                                         static_cast<int>(std::lround((bottom - top) * scale)), scale);
    // Falls back to the uncut source when scaling fails.
    return prepared ? prepared : source;
}
