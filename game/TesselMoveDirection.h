#pragma once

#include <cstdint>

// The direction of a move request. Any other 32-bit value may arrive and performs no move.
enum class TesselMoveDirection : std::int32_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
};
