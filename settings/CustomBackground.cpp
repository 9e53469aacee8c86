/*
 * Maps the custom background onto one file in the documents folder and computes the crop mask.
 * Every call rebuilds the path, so exists, store, load and remove all act on the same file and
 * share no cached state.
 */
#include "settings/CustomBackground.h"

#include <string_view>

#include "platform/foundation/FileManager.h"

using platform::Rect;

namespace {
constexpr const char* kBackgroundFile = "bg.png";
// Navigation bar and status bar, the crop screen's buttons, and a margin.
constexpr double kMaskHeightInset = 64 + 45 + 50;
constexpr double kMaskDrop = 15;
}  // namespace

std::string CustomBackground::path() { return platform::FileManager::documentPath(kBackgroundFile); }

bool CustomBackground::exists() { return platform::FileManager::fileExistsAtPath(path()); }

Rect CustomBackground::maskRect(Rect screenBounds, Rect cropViewFrame) {
    const double width = screenBounds.width();
    const double height = screenBounds.height() - kMaskHeightInset;
    // Example: a screen and crop view both 320×568 give height 568 − 159 = 409 and the rect (0,
    // 94.5, 320, 409), since (568 − 409)/2 = 79.5 and the 15-point drop is added.
    return {(cropViewFrame.width() - width) * 0.5, (cropViewFrame.height() - height) * 0.5 + kMaskDrop, width, height};
}

platform::BezierPath CustomBackground::maskPath(Rect r) {
    platform::BezierPath path;
    path.moveToPoint({r.minX(), r.maxY()});
    path.addLineToPoint({r.maxX(), r.maxY()});
    path.addLineToPoint({r.maxX(), r.minY()});
    path.addLineToPoint({r.minX(), r.minY()});
    path.closePath();
    return path;
}

bool CustomBackground::store(const platform::Image& image) {
    const auto jpeg = image.jpegRepresentation(1.0);
    // An empty encoding returns false before the file is touched, so the previous background
    // stays.
    if (jpeg.empty()) return false;
    return platform::FileManager::writeAtomically(
        path(), std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

void CustomBackground::remove() { platform::FileManager::removeItemAtPath(path()); }

std::shared_ptr<platform::Image> CustomBackground::load(platform::Size fillPixels) {
    return platform::Image::imageWithContentsOfFile(path(), fillPixels);
}
