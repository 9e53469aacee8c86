#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace platform {

// A two-level index path: `section` first, then `row`, as table views and the tile board use it.
struct IndexPath {
    long section = 0;
    long row = 0;

    static IndexPath indexPathForRow(long row, long section) { return IndexPath{section, row}; }

    bool operator==(const IndexPath&) const = default;
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace platform

template <>
struct std::hash<platform::IndexPath> {
    std::size_t operator()(const platform::IndexPath& p) const noexcept {
        return std::hash<long>()(p.section) * 31u + std::hash<long>()(p.row);
    }
};
