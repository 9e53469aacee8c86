#pragma once

#include <memory>

#include "platform/ui/ImageCropView.h"
#include "platform/ui/ImageCropViewControllerDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform {

// Only the custom mode is offered: the data source places the mask.
enum class ImageCropMode { Custom };

// The crop screen: the picture under a mask that its data source places (custom mode), moved
// by dragging and scaled by the wheel, with "取消" and "确定". The result is the part under the
// mask at the screen's pixel scale. It covers the screen: a navigation bar above it is hidden
// while it is shown, and the status bar draws light over its black margins.
class ImageCropViewController : public ViewController {
public:
    ImageCropViewController(std::shared_ptr<Image> originalImage, ImageCropMode mode);

    std::shared_ptr<Image> originalImage() const { return originalImage_; }
    ImageCropMode cropMode() const { return mode_; }
    std::weak_ptr<ImageCropViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ImageCropViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::weak_ptr<ImageCropViewControllerDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<ImageCropViewControllerDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }

    // The current mask, in points of this screen's view.
    Rect maskRect() const { return maskRect_; }
    std::shared_ptr<ImageCropView> cropView() const { return cropView_; }

    // The two buttons.
    void cropImage();
    void cancelCrop();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::string className() const override { return "ImageCropViewController"; }
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }

    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kChooseTitle = "确定";

private:
    // Asks the data source for the mask: first its rectangle, then its outline.
    void updateMask();

    std::shared_ptr<Image> originalImage_;
    ImageCropMode mode_;
    std::weak_ptr<ImageCropViewControllerDelegate> delegate_;
    std::weak_ptr<ImageCropViewControllerDataSource> dataSource_;
    std::shared_ptr<ImageCropView> cropView_;
    Rect maskRect_;
};

}  // namespace platform
