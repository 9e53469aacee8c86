/*
 * Defines the interface's virtual destructor out of line, as the default.
 */
#include "game/TesselTileAppearanceProviderProtocol.h"

TesselTileAppearanceProviderProtocol::~TesselTileAppearanceProviderProtocol() = default;
