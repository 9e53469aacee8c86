/*
 * Reads and writes one part of a view's frame or centre at a time; each setter reads the frame or
 * centre, changes one field and writes it back.
 */
#include "common/UIViewGeometry.h"

#include <cmath>

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::View;

Rect standardizedRect(Rect rect) { return rect.standardized(); }

namespace {

// A frame at x 50 with width -10 gives minX 40 and right 50.
Rect normalizedFrame(const View& view) { return standardizedRect(view.frame()); }

// The whole frame is written back in one setFrame call.
template <typename Change>
void changeFrame(View& view, Change change) {
    Rect frame = view.frame();
    change(frame);
    view.setFrame(frame);
}

template <typename Change>
void changeCenter(View& view, Change change) {
    Point center = view.center();
    change(center);
    view.setCenter(center);
}

}  // namespace

Size size(const View& view) { return view.frame().size; }
void setSize(View& view, Size value) {
    changeFrame(view, [&](Rect& f) { f.size = value; });
}

double MinX(const View& view) { return normalizedFrame(view).minX(); }
void setMinX(View& view, double value) {
    changeFrame(view, [&](Rect& f) { f.origin.x = value; });
}

double vusk_top(const View& view) { return normalizedFrame(view).minY(); }
void setVusk_top(View& view, double value) {
    changeFrame(view, [&](Rect& f) { f.origin.y = value; });
}

double vusk_right(const View& view) { return normalizedFrame(view).maxX(); }
void setVusk_right(View& view, double value) {
    // Keeps the width and moves the origin: right 100 on a 30-wide frame puts x at 70.
    changeFrame(view, [&](Rect& f) { f.origin.x = value - f.size.width; });
}

double vusk_bottom(const View& view) { return normalizedFrame(view).maxY(); }
void setVusk_bottom(View& view, double value) {
    // The same for height: bottom 200 on a 50-tall frame puts y at 150.
    changeFrame(view, [&](Rect& f) { f.origin.y = value - f.size.height; });
}

double centerX(const View& view) { return view.center().x; }
void setCenterX(View& view, double value) {
    // Moves the centre, so the frame shifts with it and keeps its size.
    changeCenter(view, [&](Point& c) { c.x = value; });
}

double centerY(const View& view) { return view.center().y; }
void setCenterY(View& view, double value) {
    changeCenter(view, [&](Point& c) { c.y = value; });
}

double vusk_width(const View& view) { return normalizedFrame(view).width(); }
void setVusk_width(View& view, double value) {
    changeFrame(view, [&](Rect& f) {
        f.size.width = value;
        f = standardizedRect(f);
    });
}

double vusk_height(const View& view) { return normalizedFrame(view).height(); }
void setVusk_height(View& view, double value) {
    changeFrame(view, [&](Rect& f) {
        f.size.height = value;
        f = standardizedRect(f);
    });
}
