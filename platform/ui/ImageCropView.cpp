/*
 * Keeps the picture's frame in this view's points relative to a mask rectangle. setMask places the
 * frame at the smallest scale that covers the mask, centred on it. Drags feed moveBy and wheel
 * steps feed zoomBy, and each ends in clampToMask and a redraw. cropRect turns the mask back into
 * picture pixels through the frame's points-per-pixel, and croppedImage hands that rectangle to
 * Image::regionScaled.
 */
#include "platform/ui/ImageCropView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform {

// The black background shows around the picture, and clipping keeps an enlarged picture inside the
// view.
ImageCropView::ImageCropView(Rect frame, std::shared_ptr<Image> image) : View(frame), image_(std::move(image)) {
    setBackgroundColor(Color::blackColor());
    setClipsToBounds(true);
}

// Points per picture pixel. Taking the larger ratio makes both axes cover the mask: a 300x300 mask
// over a 600x400 picture gives max(0.5, 0.75) = 0.75, a 450x300 frame.
double ImageCropView::minimumScale() const {
    if (!image_) return 1;
    return std::max(maskRect_.width() / image_->pixelWidth(), maskRect_.height() / image_->pixelHeight());
}

void ImageCropView::setMask(Rect maskRect, BezierPath maskPath) {
    maskRect_ = maskRect;
    maskPath_ = std::move(maskPath);
    // Without a picture the mask is only stored and the frame is left as it is.
    if (!image_) return;
    const double scale = minimumScale();
    const double w = image_->pixelWidth() * scale, h = image_->pixelHeight() * scale;
    imageFrame_ = {maskRect_.midX() - w / 2, maskRect_.midY() - h / 2, w, h};
    clampToMask();
    setNeedsDisplay();
}

// std::clamp(x, lo, hi) with lo = mask's max edge minus frame size and hi = mask's min edge keeps
// the frame's edges outside the mask's. With the mask spanning x 50..350 and a frame 450 wide, the
// origin stays in [-100, 50]. lo <= hi needs the frame at least as large as the mask, which
// minimumScale gives.
void ImageCropView::clampToMask() {
    Rect& f = imageFrame_;
    f.origin.x = std::clamp(f.minX(), maskRect_.maxX() - f.width(), maskRect_.minX());
    f.origin.y = std::clamp(f.minY(), maskRect_.maxY() - f.height(), maskRect_.minY());
}

void ImageCropView::moveBy(double dx, double dy) {
    imageFrame_.origin.x += dx;
    imageFrame_.origin.y += dy;
    clampToMask();
    setNeedsDisplay();
}

// !(factor > 0) also turns away NaN.
void ImageCropView::zoomBy(double factor, Point center) {
    if (!image_ || !(factor > 0)) return;
    // The current points per pixel, read back from the frame.
    const double current = imageFrame_.width() / image_->pixelWidth();
    const double scale = std::clamp(current * factor, minimumScale(), minimumScale() * kMaximumZoom);
    // The factor actually applied after the clamp. At the minimum scale of 0.75, a factor of 0.5
    // clamps to 0.75, so applied is 1 and the frame does not change.
    const double applied = scale / current;
    // The point under the pointer stays where it is.
    imageFrame_ = {center.x - (center.x - imageFrame_.minX()) * applied,
                   center.y - (center.y - imageFrame_.minY()) * applied, image_->pixelWidth() * scale,
                   image_->pixelHeight() * scale};
    // Zooming about a point near an edge can open a gap inside the mask, so the frame is pulled
    // back.
    clampToMask();
    setNeedsDisplay();
}

Rect ImageCropView::cropRect() const {
    // Before any mask has placed the frame, the crop is empty.
    if (!image_ || imageFrame_.isEmpty()) return {};
    const double perPixel = imageFrame_.width() / image_->pixelWidth();
    // Example: frame origin x -100 at 0.75 points per pixel with the mask's left edge at 50 gives
    // (50 + 100) / 0.75 = 200 px, and a 300-point-wide mask gives 400 px.
    return {(maskRect_.minX() - imageFrame_.minX()) / perPixel, (maskRect_.minY() - imageFrame_.minY()) / perPixel,
            maskRect_.width() / perPixel, maskRect_.height() / perPixel};
}

std::shared_ptr<Image> ImageCropView::croppedImage(double scale) const {
    if (!image_) return nullptr;
    // Output pixels are mask points times scale, rounded: a 300-point mask at scale 2 gives 600
    // px.
    const int width = static_cast<int>(std::lround(maskRect_.width() * scale));
    const int height = static_cast<int>(std::lround(maskRect_.height() * scale));
    return image_->regionScaled(cropRect(), width, height, scale);
}

// Nothing is stored at the start, because moves use each touch's own previous location.
void ImageCropView::touchesBegan(const Touch&) {}

void ImageCropView::touchesMoved(const Touch& touch) {
    moveBy(touch.locationInWindow.x - touch.previousLocationInWindow.x,
           touch.locationInWindow.y - touch.previousLocationInWindow.y);
}

// A wheel step of 1 zooms by 1.1 and -2 by about 0.83. The window point is converted into this
// view's points before zooming, and the event is always taken.
bool ImageCropView::scrollWheel(Point locationInWindow, double steps) {
    zoomBy(std::pow(kWheelStep, steps), convertPointFrom(locationInWindow, nullptr));
    return true;
}

void ImageCropView::drawContent(cairo_t* cr) const {
    if (image_) image_->draw(cr, imageFrame_);
    if (maskPath_.isEmpty()) return;
    // Dim everything outside the mask, then draw its outline.
    cairo_save(cr);
    // The rectangle of the bounds plus the mask path, filled even-odd, covers only what lies
    // outside the mask. This region is dimmed at 60% black.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, bounds().minX(), bounds().minY(), bounds().width(), bounds().height());
    maskPath_.addToContext(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    // cairo_fill clears the path, so the mask outline is added again before stroking.
    maskPath_.addToContext(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Restores the fill rule, source and line width for whatever draws next.
    cairo_restore(cr);
}

}  // namespace platform
