/*
 * Debug text for a merge work record, naming its mode and giving both source indices and the
 * value.
 */
#include "game/TesselMergeTile.h"

#include "platform/foundation/Format.h"

namespace {

// The fallback covers any value outside the five named modes, which a cast into the enum can still
// hold.
const char* modeName(TesselMergeTileMode mode) {
    switch (mode) {
    case TesselMergeTileMode::Empty: return "Empty";
    case TesselMergeTileMode::NoAction: return "NoAction";
    case TesselMergeTileMode::Move: return "Move";
    case TesselMergeTileMode::SingleCombine: return "SingleCombine";
    case TesselMergeTileMode::DoubleCombine: return "DoubleCombine";
    }
    return "Unknown";
}

}  // namespace

std::string TesselMergeTile::description() const {
    return platform::format("MergeTile (mode: %@, source1: %ld, source2: %ld, value: %ld)", modeName(mode_),
                            originalIndexA_, originalIndexB_, value_);
}
