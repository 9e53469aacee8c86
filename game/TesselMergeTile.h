#pragma once

#include <cstdint>
#include <string>

enum class TesselMergeTileMode : std::int32_t {
    Empty = 0,
    NoAction = 1,       // the tile already stands where it would slide to
    Move = 2,           // the tile slides
    SingleCombine = 3,  // a tile slides onto one that stays, and they merge
    DoubleCombine = 4,  // two tiles both slide to one place and merge
};

// Work record of one tile while a line is merged.
class TesselMergeTile {
public:
    static TesselMergeTile mergeTile() { return TesselMergeTile(); }

    TesselMergeTileMode mode() const { return mode_; }
    void setMode(TesselMergeTileMode mode) { mode_ = mode; }
    long originalIndexA() const { return originalIndexA_; }
    void setOriginalIndexA(long index) { originalIndexA_ = index; }
    long originalIndexB() const { return originalIndexB_; }
    void setOriginalIndexB(long index) { originalIndexB_ = index; }
    long value() const { return value_; }
    void setValue(long value) { value_ = value; }

    std::string description() const;

private:
    TesselMergeTileMode mode_ = TesselMergeTileMode::Empty;
    long originalIndexA_ = 0;
    long originalIndexB_ = 0;
    long value_ = 0;
};
