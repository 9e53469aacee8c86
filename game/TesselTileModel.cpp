/*
 * Makes empty cells and describes a cell as text, showing its value only when the cell is not
 * empty.
 */
#include "game/TesselTileModel.h"

#include "platform/foundation/Format.h"

std::shared_ptr<TesselTileModel> TesselTileModel::emptyTile() { return std::make_shared<TesselTileModel>(); }

std::string TesselTileModel::description() const {
    if (empty_) return "Tile (empty)";
    return platform::format("Tile (value: %lu)", value_);
}
