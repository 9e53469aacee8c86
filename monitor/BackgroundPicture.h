#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

// The main screen's background, prepared once per change of file or theme: the custom picture
// "bg.png" when it exists (decoded no larger than the view needs), else the theme's picture;
// either one cut and scaled to the view's pixel size as the content mode places it, so drawing
// a frame copies it instead of rescaling it.
class BackgroundPicture {
public:
    std::shared_ptr<platform::Image> pictureFor(long themeIndex, platform::Size viewSize, double scale,
                                                platform::ContentMode mode);

private:
    struct Key {
        bool custom = false;
        std::string source;  // the file, or the theme picture's name
        std::filesystem::file_time_type modified;
        std::uintmax_t bytes = 0;
        platform::Size pixels;
        platform::ContentMode mode;
        bool operator==(const Key&) const = default;
    };
    static Key keyFor(long themeIndex, platform::Size pixels, platform::ContentMode mode);
    static std::shared_ptr<platform::Image> prepare(const Key& key, platform::Size viewSize, double scale);

    std::optional<Key> key_;
    std::shared_ptr<platform::Image> picture_;
};
