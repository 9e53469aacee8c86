#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

// Accessors for one aspect of a view's frame (or centre), in its superview's coordinates.
// Getters of edges, width and height measure the normalised frame (a negative width or height
// counts from the smaller coordinate); each setter changes its own value and keeps the rest.

platform::Size size(const platform::View& view);
void setSize(platform::View& view, platform::Size value);

double MinX(const platform::View& view);
void setMinX(platform::View& view, double value);

double vusk_top(const platform::View& view);
void setVusk_top(platform::View& view, double value);

double vusk_right(const platform::View& view);
void setVusk_right(platform::View& view, double value);

double vusk_bottom(const platform::View& view);
void setVusk_bottom(platform::View& view, double value);

double centerX(const platform::View& view);
void setCenterX(platform::View& view, double value);

double centerY(const platform::View& view);
void setCenterY(platform::View& view, double value);

double vusk_width(const platform::View& view);
// Sets the width, then normalises the frame: -10 on a frame at x 50 gives x 40, width 10.
void setVusk_width(platform::View& view, double value);

double vusk_height(const platform::View& view);
void setVusk_height(platform::View& view, double value);

// A frame with a negative width or height turned into the same area with positive sizes.
platform::Rect standardizedRect(platform::Rect rect);
