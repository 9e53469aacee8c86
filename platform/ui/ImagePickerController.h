#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ImagePickerControllerDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// Picks a picture. The photo library is the user's pictures folder (VELMORA_PICTURES, else
// XDG_PICTURES_DIR, else ~/Pictures), shown as a grid of thumbnails, newest first; files that
// do not decode as PNG or JPEG are not offered. There is no camera on a desktop unless the
// setting StandIn/CameraAvailable says so; then it shows the same folder. Pictures from the
// folder are untrusted: each is decoded no larger than the screen needs.
class ImagePickerController : public ViewController {
public:
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
    static std::string picturesDirectory();

    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType type) { sourceType_ = type; }
    std::weak_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The offered files, newest first (known once the view has loaded).
    const std::vector<std::string>& offeredFiles() const { return files_; }
    // Picks a file (a grid tap, or the driver's `pick FILE`): the delegate hears of the picture.
    // A file that is no readable picture gives the reason and tells the delegate nothing.
    bool pickFile(const std::string& path, std::string* error = nullptr);
    // The "取消" button.
    void cancel();

    void loadView() override;
    std::string className() const override { return "ImagePickerController"; }

    static constexpr const char* kCancelTitle = "取消";
    static constexpr int kColumns = 4;
    static constexpr double kSpacing = 2;

private:
    void collectFiles();
    std::shared_ptr<View> makeGrid(Rect frame);

    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<std::string> files_;
    std::vector<std::shared_ptr<Image>> thumbnails_;
};

}  // namespace platform
