#include "TesselGameModelProtocol.h"

TesselGameModelProtocol::~TesselGameModelProtocol() = default;
