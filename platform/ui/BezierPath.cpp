/*
 * Computes the extent of a straight-segment outline and replays its elements onto a cairo context
 * as move, line and close calls, in the order they were added.
 */
#include "platform/ui/BezierPath.h"

#include <cairo.h>

#include <algorithm>

namespace platform {

// Close elements carry a default point and are skipped. For points (1,5) and (4,2) the result is
// {1, 2, 3, 3}. A path with no points gives {0, 0, 0, 0}.
Rect BezierPath::bounds() const {
    bool first = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto& e : elements_) {
        if (e.kind == Kind::Close) continue;
        minX = first ? e.point.x : std::min(minX, e.point.x);
        minY = first ? e.point.y : std::min(minY, e.point.y);
        maxX = first ? e.point.x : std::max(maxX, e.point.x);
        maxY = first ? e.point.y : std::max(maxY, e.point.y);
        first = false;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Appends to whatever path cr already holds and neither clears, strokes nor fills it; the caller
// does that.
void BezierPath::addToContext(cairo_t* cr) const {
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Kind::Move: cairo_move_to(cr, e.point.x, e.point.y); break;
        case Kind::Line: cairo_line_to(cr, e.point.x, e.point.y); break;
        case Kind::Close: cairo_close_path(cr); break;
        }
    }
}

}  // namespace platform
