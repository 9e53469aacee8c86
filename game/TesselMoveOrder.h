/*
 * Value type for one instruction the engine applies to a line: where a tile, or a pair of merging
 * tiles, starts, where it ends and the value it ends with. Positions are indices within the line,
 * not board paths.
 */
#pragma once

#include <string>

// One change of one line. Positions count from the edge the tiles move toward.
class TesselMoveOrder {
public:
    // Builds an order with doubleMove false and source2 left at 0.
    static TesselMoveOrder singleMoveOrderWithSource(long source, long destination, long newValue);
    // Builds an order with doubleMove true; both sources land on the destination with newValue.
    static TesselMoveOrder doubleMoveOrderWithFirstSource(long source1, long source2, long destination, long newValue);

    long source1() const { return source1_; }
    void setSource1(long source) { source1_ = source; }
    long source2() const { return source2_; }
    void setSource2(long source) { source2_ = source; }
    long destination() const { return destination_; }
    void setDestination(long destination) { destination_ = destination; }
    bool doubleMove() const { return doubleMove_; }
    void setDoubleMove(bool doubleMove) { doubleMove_ = doubleMove; }
    long value() const { return value_; }
    void setValue(long value) { value_ = value; }

    std::string description() const;

private:
    long source1_ = 0;
    long source2_ = 0;
    long destination_ = 0;
    // Tells which factory built the order; source2 has meaning only when this is true.
    bool doubleMove_ = false;
    long value_ = 0;
};
