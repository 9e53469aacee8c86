/*
 * Plain value types for points, sizes, rectangles and insets, with memberwise equality, plus
 * rectangle helpers and the platform's text form of a rectangle.
 */
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Containment is half-open: a point exactly on maxX or maxY is outside. For {0, 0, 10, 10},
    // the point (10, 5) is not contained.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // A negative width or height also counts as empty.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // The same rectangle with a negative width or height counted from its smaller coordinate.
    Rect standardized() const {
        Rect r = *this;
        // For example, {10, 0, -4, 5} becomes {6, 0, 4, 5}.
        if (r.size.width < 0) {
            r.origin.x += r.size.width;
            r.size.width = -r.size.width;
        }
        if (r.size.height < 0) {
            r.origin.y += r.size.height;
            r.size.height = -r.size.height;
        }
        return r;
    }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// The platform's text form of a rectangle: "{{x, y}, {width, height}}".
inline std::string stringFromRect(Rect r) {
    char text[128];
    // %g drops trailing zeros and uses six significant digits, so 320 prints as "320" and 1234567
    // as "1.23457e+06". Output longer than the buffer is cut short.
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r.minX(), r.minY(), r.width(), r.height());
    return text;
}

}  // namespace platform
