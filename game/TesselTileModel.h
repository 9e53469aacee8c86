#pragma once

#include <memory>
#include <string>

// One board cell. Emptying a cell keeps its last value; only an insert or a move writes `value`.
class TesselTileModel {
public:
    static std::shared_ptr<TesselTileModel> emptyTile();

    bool empty() const { return empty_; }
    void setEmpty(bool empty) { empty_ = empty; }
    unsigned long value() const { return value_; }
    void setValue(unsigned long value) { value_ = value; }

    std::string description() const;

private:
    bool empty_ = true;
    unsigned long value_ = 0;
};
