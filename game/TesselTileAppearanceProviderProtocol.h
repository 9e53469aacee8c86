#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

// Where a tile takes its colours and its font from.
class TesselTileAppearanceProviderProtocol {
public:
    virtual ~TesselTileAppearanceProviderProtocol();

    virtual platform::Color tileColorForValue(unsigned long value) = 0;
    virtual platform::Color numberColorForValue(unsigned long value) = 0;
    virtual platform::Font fontForNumbers() = 0;
};
