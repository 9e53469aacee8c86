/*
 * Shows one shared picture, drawn into the rectangle that contentRect computes from the picture's
 * size, the bounds and the content mode. Setting a picture schedules a redraw, and a storyboard
 * "image" name is looked up by resource name.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ui/AttributeValues.h"

namespace platform {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

// The frame starts at the origin with the picture's size; with no picture it is the empty rect.
ImageView::ImageView(std::shared_ptr<Image> image)
    : View(image ? Rect({0, 0}, image->size()) : Rect()), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

Rect ImageView::contentRect(Size content, Rect b, ContentMode mode) {
    double w = content.width, h = content.height;
    // A picture with no area is stretched over the bounds, which also avoids dividing by zero
    // below.
    if (w <= 0 || h <= 0) return b;
    switch (mode) {
    case ContentMode::ScaleToFill: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.width() / w, sy = b.height() / h;
        // Placing a 200 x 100 picture in 100 x 100 bounds gives sx 0.5 and sy 1. Fit scales by 0.5
        // to 100 x 50 at y 25. Fill scales by 1 to 200 x 100 at x -50, so it overflows on both
        // sides.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        w *= s;
        h *= s;
        return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    }
    case ContentMode::Center: return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    case ContentMode::Top: return {b.midX() - w / 2, b.minY(), w, h};
    case ContentMode::Bottom: return {b.midX() - w / 2, b.maxY() - h, w, h};
    case ContentMode::Left: return {b.minX(), b.midY() - h / 2, w, h};
    case ContentMode::Right: return {b.maxX() - w, b.midY() - h / 2, w, h};
    }
    // Reached only by a mode value outside the listed cases.
    return b;
}

// The offered size is ignored: the fitting size is always the picture's own.
Size ImageView::sizeThatFits(Size size) const { return image_ ? image_->size() : Size{0, 0}; }

void ImageView::drawContent(cairo_t* cr) const {
    if (!image_) return;
    std::optional<Color> tint;
    // A template picture is drawn in the view's tint colour instead of its own colours.
    if (image_->renderingMode() == Image::RenderingMode::AlwaysTemplate) tint = tintColor();
    image_->draw(cr, contentRect(image_->size(), bounds(), contentMode()), 1.0, tint);
}

void ImageView::configure(const Value& attributes) {
    View::configure(attributes);
    if (const auto* name = attributes["image"].text()) setImage(Image::imageNamed(*name));
}

}  // namespace platform
