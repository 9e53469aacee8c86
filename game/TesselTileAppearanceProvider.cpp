/*
 * Maps tile values to colours and gives the numbers' font: tileColorForValue looks the value up in
 * a fixed table and turns each 0-255 component into a fraction rounded to four places, and any
 * value missing from the table gets white.
 */
#include "game/TesselTileAppearanceProvider.h"

#include <array>
#include <cmath>

namespace {

struct TileColor {
    unsigned long value;
    int red, green, blue;
};

constexpr std::array<TileColor, 12> kTileColors{{
    {2, 228, 214, 198},
    {4, 254, 234, 121},
    {8, 254, 208, 9},
    {16, 253, 182, 30},
    {32, 246, 104, 95},
    {64, 253, 105, 29},
    {128, 230, 18, 34},
    {256, 208, 87, 128},
    {512, 195, 0, 125},
    {1024, 213, 67, 255},
    {2048, 166, 239, 46},
    {4096, 56, 91, 254},
}};

// A 0-255 component as the fraction the table is written with: four decimal places.
float component(int level) { return static_cast<float>(std::round(level / 255.0 * 10000.0) / 10000.0); }

}  // namespace

platform::Color TesselTileAppearanceProvider::tileColorForValue(unsigned long value) {
    // A linear scan over twelve entries that needs an exact match, so values such as 3, 0 or 8192
    // fall through to white.
    for (const auto& entry : kTileColors) {
        // For value 2 the red 228 becomes round(228 / 255 × 10000) / 10000 = 0.8941.
        if (entry.value == value)
            return platform::Color::rgba(component(entry.red), component(entry.green), component(entry.blue));
    }
    return platform::Color::whiteColor();
}

platform::Color TesselTileAppearanceProvider::numberColorForValue(unsigned long value) {
    // Only 2 and 4 get this dark text; the components are given directly as fractions, without the
    // table's rounding.
    if (value == 2 || value == 4) return platform::Color::rgba(119.0f / 255.0f, 110.0f / 255.0f, 101.0f / 255.0f);
    return platform::Color::whiteColor();
}

platform::Font TesselTileAppearanceProvider::fontForNumbers() {
    return platform::Font::fontWithName("HelveticaNeue-Bold", 20);
}
