#pragma once

#include "game/TesselTileAppearanceProviderProtocol.h"

// The tiles' colours by value and their one font.
class TesselTileAppearanceProvider : public TesselTileAppearanceProviderProtocol {
public:
    // Opaque; 2 to 4096 each have their own colour, any other value is white.
    platform::Color tileColorForValue(unsigned long value) override;
    // Brown-grey on 2 and 4, white on every other value.
    platform::Color numberColorForValue(unsigned long value) override;
    // "HelveticaNeue-Bold" at 20 points: a bold face with the level names' glyphs.
    platform::Font fontForNumbers() override;
};
