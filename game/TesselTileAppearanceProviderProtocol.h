/*
 * Declares what a tile view asks of its appearance provider: a background colour and a number
 * colour for each value, and one font; copies are deleted, and implementers are destroyed through
 * the virtual destructor.
 */
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

// Where a tile takes its colours and its font from.
class TesselTileAppearanceProviderProtocol {
public:
    TesselTileAppearanceProviderProtocol() = default;
    virtual ~TesselTileAppearanceProviderProtocol();
    TesselTileAppearanceProviderProtocol(const TesselTileAppearanceProviderProtocol&) = delete;
    TesselTileAppearanceProviderProtocol& operator=(const TesselTileAppearanceProviderProtocol&) = delete;

    virtual platform::Color tileColorForValue(unsigned long value) = 0;
    virtual platform::Color numberColorForValue(unsigned long value) = 0;
    virtual platform::Font fontForNumbers() = 0;
};
