#pragma once

#include <memory>
#include <string>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

// The custom background: the file "bg.png" in the documents folder (JPEG data whatever the
// name says) and the geometry of its crop step. The file is the state: it exists exactly while
// a custom background is set.
class CustomBackground {
public:
    static std::string path();
    static bool exists();

    // The crop mask: the screen's full width, its height less 159 points (bars and buttons),
    // centred across the crop view and 15 points below its vertical centre.
    static platform::Rect maskRect(platform::Rect screenBounds, platform::Rect cropViewFrame);
    // The mask's outline: (minX, maxY), (maxX, maxY), (maxX, minY), (minX, minY), closed.
    static platform::BezierPath maskPath(platform::Rect maskRect);

    // Replaces the file with the picture as JPEG at full quality, atomically: a reader sees the
    // old file or the new one. False when nothing was written.
    static bool store(const platform::Image& image);
    // Deletes the file; a missing file is no failure.
    static void remove();
    // The stored picture, decoded no larger than what covers `fillPixels`; none when there is
    // no file or it is no picture.
    static std::shared_ptr<platform::Image> load(platform::Size fillPixels);
};
