#pragma once

#include <vector>

#include "platform/ui/CairoTypes.h"
#include "platform/ui/Geometry.h"

namespace platform {

// An outline made of straight segments: moves, lines and closes, in points.
class BezierPath {
public:
    enum class Kind { Move, Line, Close };
    struct Element {
        Kind kind;
        Point point;
    };

    void moveToPoint(Point point) { elements_.push_back({Kind::Move, point}); }
    void addLineToPoint(Point point) { elements_.push_back({Kind::Line, point}); }
    void closePath() { elements_.push_back({Kind::Close, {}}); }

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The smallest rectangle holding every point.
    Rect bounds() const;
    // Adds the outline to the current cairo path.
    void addToContext(cairo_t* cr) const;

private:
    std::vector<Element> elements_;
};

}  // namespace platform
