#pragma once

#include <memory>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

// The crop screen's working area: the picture under a mask, dimmed outside it. Dragging moves
// the picture, the wheel scales it; the picture always covers the whole mask.
class ImageCropView : public View {
public:
    explicit ImageCropView(Rect frame, std::shared_ptr<Image> image);

    std::shared_ptr<Image> image() const { return image_; }
    // Places the picture anew: as small as covers the mask, centred on it.
    void setMask(Rect maskRect, BezierPath maskPath);
    Rect maskRect() const { return maskRect_; }
    // Where the picture is drawn, in this view's points.
    Rect imageFrame() const { return imageFrame_; }

    void moveBy(double dx, double dy);
    // Scales about a point of this view; between covering the mask and kMaximumZoom times that.
    void zoomBy(double factor, Point center);

    // The mask in the picture's pixels.
    Rect cropRect() const;
    // The part under the mask, at `scale` pixels per point.
    std::shared_ptr<Image> croppedImage(double scale) const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    bool scrollWheel(Point locationInWindow, double steps) override;
    void drawContent(cairo_t* cr) const override;
    std::string className() const override { return "ImageCropView"; }

    static constexpr double kMaximumZoom = 5;
    static constexpr double kWheelStep = 1.1;

private:
    double minimumScale() const;
    // Pulls the picture back so no gap shows inside the mask.
    void clampToMask();

    std::shared_ptr<Image> image_;
    Rect maskRect_;
    BezierPath maskPath_;
    Rect imageFrame_;
};

}  // namespace platform
