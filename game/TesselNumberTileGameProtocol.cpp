/*
 * Out-of-line defaulted destructor for the game-end listener interface.
 */
#include "game/TesselNumberTileGameProtocol.h"

TesselNumberTileGameProtocol::~TesselNumberTileGameProtocol() = default;
