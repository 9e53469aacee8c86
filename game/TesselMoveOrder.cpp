/*
 * Builds the two kinds of move order and prints them for debugging.
 */
#include "game/TesselMoveOrder.h"

#include "platform/foundation/Format.h"

// Source2 stays 0 and doubleMove stays false, so readers must test doubleMove before using
// source2.
TesselMoveOrder TesselMoveOrder::singleMoveOrderWithSource(long source, long destination, long newValue) {
    TesselMoveOrder order;
    order.source1_ = source;
    order.destination_ = destination;
    order.value_ = newValue;
    return order;
}

TesselMoveOrder TesselMoveOrder::doubleMoveOrderWithFirstSource(long source1, long source2, long destination,
                                                                long newValue) {
    // The only place doubleMove is set true; both sources end at the single destination with the
    // merged value.
    TesselMoveOrder order;
    order.source1_ = source1;
    order.source2_ = source2;
    order.destination_ = destination;
    order.doubleMove_ = true;
    order.value_ = newValue;
    return order;
}

std::string TesselMoveOrder::description() const {
    // A single order's text leaves out source2, whose value means nothing there.
    if (doubleMove_) {
        return platform::format("MoveOrder (double, source1: %ld, source2: %ld, destination: %ld, value: %ld)",
                                source1_, source2_, destination_, value_);
    }
    return platform::format("MoveOrder (single, source: %ld, destination: %ld, value: %ld)", source1_, destination_,
                            value_);
}
