/*
 * Builds a full-screen crop view with a transparent toolbar along its bottom whose two buttons
 * call cancelCrop and cropImage. On every appearance it hides the navigation bar and asks the data
 * source for the mask. On disappearance it shows the navigation bar again. Results and cancels go
 * to the delegate. The delegate and data source are held weakly, so either may be gone, and then
 * the matching step is skipped or falls back.
 */
#include "platform/ui/ImageCropViewController.h"

#include <cmath>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ToolBar.h"

namespace platform {

namespace {
constexpr double kBarHeight = 44;
}  // namespace

ImageCropViewController::ImageCropViewController(std::shared_ptr<Image> originalImage, ImageCropMode mode)
    : originalImage_(std::move(originalImage)), mode_(mode) {}

void ImageCropViewController::loadView() {
    const Rect screen = Screen::mainScreen().bounds();
    // The crop view is the controller's root view and stretches with the screen.
    cropView_ = View::make<ImageCropView>(screen, originalImage_);
    cropView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    // A flexible top margin keeps the bar pinned to the bottom edge.
    auto bar = View::make<ToolBar>(Rect(0, screen.height() - kBarHeight, screen.width(), kBarHeight));
    bar->setBackgroundColor(Color::clearColor());
    bar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Turns a member function into a button action that holds only a weak reference, so the
    // buttons do not keep the controller alive. Once it is gone a tap does nothing. The cast is
    // needed because weak_from_this gives a ViewController.
    auto with = [weak](void (ImageCropViewController::*step)()) {
        return [weak, step] {
            if (auto self = std::dynamic_pointer_cast<ImageCropViewController>(weak.lock())) (self.get()->*step)();
        };
    };
    bar->setLeftButton(kCancelTitle, with(&ImageCropViewController::cancelCrop))->setTitleColor(Color::whiteColor());
    bar->setRightButton(kChooseTitle, with(&ImageCropViewController::cropImage))->setTitleColor(Color::whiteColor());
    cropView_->addSubview(bar);
    setView(cropView_);
}

void ImageCropViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
    // Each appearance re-places the picture through setMask, so any earlier drag or zoom is
    // undone.
    updateMask();
}

void ImageCropViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void ImageCropViewController::updateMask() {
    auto source = dataSource_.lock();
    // Without a data source the mask is the whole view, with no outline.
    maskRect_ = source ? source->customMaskRect(*this) : view()->bounds();
    // The data source is asked twice, for the rectangle and then for the path.
    cropView_->setMask(maskRect_, source ? source->customMaskPath(*this) : BezierPath());
}

void ImageCropViewController::cropImage() {
    // Crops at the screen's pixel density. The result is null when the view holds no picture.
    auto cropped = cropView_->croppedImage(Screen::mainScreen().scale());
    // Without a live delegate the crop is dropped.
    if (auto delegate = delegate_.lock()) delegate->didCropImage(*this, cropped, cropView_->cropRect());
}

void ImageCropViewController::cancelCrop() {
    if (auto delegate = delegate_.lock()) delegate->didCancelCrop(*this);
}

}  // namespace platform
