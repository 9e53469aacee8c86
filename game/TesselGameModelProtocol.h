#pragma once

#include "platform/foundation/IndexPath.h"

// What the tile engine tells its delegate, synchronously on the main thread, from inside the
// operation that causes it.
class TesselGameModelProtocol {
public:
    TesselGameModelProtocol() = default;
    virtual ~TesselGameModelProtocol();
    TesselGameModelProtocol(const TesselGameModelProtocol&) = delete;
    TesselGameModelProtocol& operator=(const TesselGameModelProtocol&) = delete;

    virtual void scoreChanged(long newScore) = 0;
    virtual void moveTileFromIndexPath(const platform::IndexPath& fromPath, const platform::IndexPath& toPath,
                                       unsigned long value) = 0;
    virtual void moveTileOne(const platform::IndexPath& startA, const platform::IndexPath& startB,
                             const platform::IndexPath& end, unsigned long value) = 0;
    virtual void insertTileAtIndexPath(const platform::IndexPath& path, unsigned long value) = 0;
};
