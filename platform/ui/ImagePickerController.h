#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ImagePickerControllerDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ThumbnailLoader.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// Picks a picture. The photo library is the user's pictures folder (VELMORA_PICTURES, else
// XDG_PICTURES_DIR, else ~/Pictures), shown as a grid of thumbnails, newest first: files named
// .png, .jpg or .jpeg, and others that start as a PNG or a JPEG does. There is no camera on a desktop unless the
// setting StandIn/CameraAvailable says so; then it shows the same folder. Pictures from the
// folder are untrusted: each is decoded no larger than the screen needs.
// The grid shows at once, however many pictures the folder holds: only the cells on screen are
// views, and their thumbnails (with a few rows ahead) are decoded off the main thread into a
// bounded cache, arriving while the grid scrolls. A file that cannot be read shows a
// placeholder. A folder that is empty or missing shows a message that names it instead.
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
    // How a pick ended: empty when the delegate has the picture, else why it has none.
    using PickDone = std::function<void(const std::string& error)>;
    // Picks a file (a grid tap, or the driver's `pick FILE`). The picture is read off the main
    // thread while the picker stays, saying that it reads; then the delegate hears of the
    // picture, and `done` of the outcome. A file that is no readable picture gives the reason
    // and tells the delegate nothing; so does a pick while another is being read, and one whose
    // picker is closed or let go before its picture was read (kClosedError). Main thread only.
    void pickFile(const std::string& path, PickDone done = {});
    bool isPicking() const { return picking_; }
    // The "取消" button. A picture still being read is dropped.
    void cancel();

    // The grid (none when nothing is offered), the cell of an offered file while it is on
    // screen, the message shown in place of an empty grid, and the thumbnails.
    std::shared_ptr<ScrollView> gridView() const { return grid_; }
    std::shared_ptr<ImageView> cellForFile(size_t index) const;
    std::shared_ptr<Label> emptyFolderLabel() const { return emptyLabel_; }
    std::shared_ptr<ThumbnailLoader> thumbnailLoader() const { return loader_; }
    // Shown over the grid while a picked picture is read.
    std::shared_ptr<Label> readingLabel() const { return readingLabel_; }

    void loadView() override;
    void viewWillDisappear(bool animated) override;
    std::string className() const override { return "ImagePickerController"; }

    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kUnreadableTitle = "无法读取";
    static constexpr const char* kReadingTitle = "正在读取…";
    static constexpr const char* kClosedError = "the picker was closed before the picture was read";
    static constexpr int kColumns = 4;
    static constexpr double kSpacing = 2;
    // Rows decoded beyond those on screen, in the direction of travel and behind it.
    static constexpr int kRowsAhead = 2;
    static constexpr int kRowsBehind = 1;
    // Thumbnails kept: about eight screens.
    static constexpr size_t kCachedThumbnails = 256;

private:
    void collectFiles();
    std::shared_ptr<View> makeGrid(Rect frame);
    std::shared_ptr<View> makeEmptyFolderMessage(Rect frame, bool folderExists);
    double cellSize() const;
    void layoutVisibleCells();
    std::shared_ptr<ImageView> dequeueCell();
    void showThumbnail(ImageView& cell, size_t index);
    void thumbnailLoaded(const std::string& path);
    std::shared_ptr<View> makeReadingLabel(Rect frame);
    void tapped(size_t index);
    void setPicking(bool picking);
    void finishPick(const std::string& path, const std::shared_ptr<Image>& image, const PickDone& done);

    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<std::string> files_;
    std::shared_ptr<ScrollView> grid_;
    std::shared_ptr<Label> emptyLabel_;
    std::shared_ptr<ThumbnailLoader> loader_;
    std::map<size_t, std::shared_ptr<ImageView>> visibleCells_;
    std::vector<std::shared_ptr<ImageView>> reusableCells_;
    double lastOffset_ = 0;
    bool scrollingUp_ = false;
    std::shared_ptr<Label> readingLabel_;
    bool picking_ = false;
    std::uint64_t picks_ = 0;  // tells a pick's picture from that of one dropped before it
};

}  // namespace platform
