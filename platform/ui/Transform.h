/*
 * Holds a 2D affine transform as six coefficients, with factories, composition, point mapping and
 * equality; a point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
 */
#pragma once

#include <cmath>

#include "platform/ui/Geometry.h"

namespace platform {

// An affine transform (a b c d tx ty), applied about a view's centre.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    // this, then other.
    Transform concat(const Transform& o) const {
        // The result applies this first, then o; e.g. translation(5,0).concat(scale(2,2)) maps
        // (1,0) to (12,0).
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool isIdentity() const { return *this == Transform{}; }
    bool operator==(const Transform&) const = default;
};

}  // namespace platform
