/*
 * Out-of-line defaulted destructor for the tile engine's delegate interface.
 */
#include "game/TesselGameModelProtocol.h"

TesselGameModelProtocol::~TesselGameModelProtocol() = default;
