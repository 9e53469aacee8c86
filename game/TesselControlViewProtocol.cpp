/*
 * Defines the out-of-line virtual destructor of the button panel's delegate interface.
 */
#include "game/TesselControlViewProtocol.h"

TesselControlViewProtocol::~TesselControlViewProtocol() = default;
