#pragma once

#include <memory>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform {

class ImageCropViewController;

// Where the crop screen's mask is, in points of the crop screen's view (custom-mask mode).
class ImageCropViewControllerDataSource {
public:
    virtual ~ImageCropViewControllerDataSource() = default;
    virtual Rect customMaskRect(ImageCropViewController& controller) = 0;
    virtual BezierPath customMaskPath(ImageCropViewController& controller) = 0;
};

// Hears the crop screen's result: the picture under the mask with its rectangle in the
// original picture's pixels, or a cancel.
class ImageCropViewControllerDelegate {
public:
    virtual ~ImageCropViewControllerDelegate() = default;
    virtual void didCropImage(ImageCropViewController& controller, std::shared_ptr<Image> croppedImage,
                              Rect cropRect) = 0;
    virtual void didCancelCrop(ImageCropViewController& controller) = 0;
};

}  // namespace platform
