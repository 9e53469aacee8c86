/*
 * Lists the picture files of a pictures folder, newest first, and shows them in a scrolling grid.
 * The grid has cell views only for the rows on screen and recycles cells that leave. A
 * ThumbnailLoader is asked for the thumbnails of those rows plus a few rows around them. A tap
 * reads that file on a background queue, reduced to cover the screen, and hands it to the delegate
 * on the main thread. picking_ allows one read at a time, and the picks_ counter drops a read
 * whose screen was closed or replaced.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Check.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ToolBar.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The toolbar starts kBarTop points down, and the grid or message fills everything below kBarTop +
// kBarHeight.
constexpr double kBarTop = 20;
constexpr double kBarHeight = 44;

// Numbers use boolValue and text is compared case-insensitively. "YES" gives true and "on" gives
// false. Any other value, such as a missing key, gives false.
bool settingIsTrue(const Value& value) {
    if (value.isNumber()) return value.boolValue();
    if (!value.isText()) return false;
    std::string text = *value.text();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "true" || text == "yes" || text == "1";
}

constexpr double kMessageMargin = 24;

// Compared lowercased, so "IMG_1.JPG" matches. A name without an extension gives "" and fails.
bool hasPictureExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

// Only the first bytes are read: the folder may hold thousands of files.
bool startsAsPicture(const fs::path& path) {
    // A file that cannot be read gives no prefix and counts as no picture.
    const auto head = FileManager::prefixAtPath(path.string(), 8);
    return head && Image::hasPictureSignature(reinterpret_cast<const std::uint8_t*>(head->data()), head->size());
}

// Picked pictures are read here, one at a time: a 64-megapixel one takes over a second.
DispatchQueue& pickQueue() {
    // The queue is never deleted, so no destructor runs at exit while a read may still be going.
    static auto* queue = new DispatchQueue("velmora-pick");  // lives as long as the process
    return *queue;
}

// What the picture must cover: the whole screen in pixels.
Size screenPixels() {
    // Example: 375x667 points at scale 2 gives 750x1334 pixels.
    const Screen& screen = Screen::mainScreen();
    return {screen.bounds().width() * screen.scale(), screen.bounds().height() * screen.scale()};
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
    // Only the camera depends on a setting; every other source type is always available.
    if (type != ImagePickerControllerSourceType::Camera) return true;
    return settingIsTrue(Bundle::main().objectForInfoDictionaryKey("StandIn")["CameraAvailable"]);
}

std::string ImagePickerController::picturesDirectory() {
    // The first variable set to a non-empty value wins. Otherwise HOME/Pictures is used, or
    // /tmp/Pictures when HOME is unset or empty.
    for (const char* name : {"VELMORA_PICTURES", "XDG_PICTURES_DIR"}) {
        if (const char* dir = std::getenv(name); dir && *dir) return dir;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Pictures";
}

void ImagePickerController::collectFiles() {
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    // With the error-code form, a missing or unreadable folder yields no entries instead of
    // throwing, and the list ends up empty.
    for (const auto& entry : fs::directory_iterator(picturesDirectory(), ec)) {
        // Each entry has its own error code, so a failing check skips that entry alone.
        std::error_code entryError;
        // A picture's name is taken at its word: opening thousands of photos to check would
        // hold the grid back. What turns out to be no picture shows a placeholder.
        if (!entry.is_regular_file(entryError) || !(hasPictureExtension(entry.path()) || startsAsPicture(entry.path())))
            continue;
        // A failed time read gives file_time_type::min(), so that file sorts last.
        found.emplace_back(entry.last_write_time(entryError), entry.path().string());
    }
    // Newest first, with equal times ordered by path so the grid order is the same on every load.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    files_.clear();
    files_.reserve(found.size());
    for (auto& [time, path] : found) files_.push_back(std::move(path));
}

void ImagePickerController::loadView() {
    const Rect screen = Screen::mainScreen().bounds();
    auto page = View::make(screen);
    page->setBackgroundColor(Color::whiteColor());
    const bool camera = sourceType_ == ImagePickerControllerSourceType::Camera;
    auto bar = View::make<ToolBar>(Rect(0, kBarTop, screen.width(), kBarHeight), std::string(camera ? "拍照" : "照片"));
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar->setRightButton(kCancelTitle, [weak] {
        if (auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock())) self->cancel();
    });
    page->addSubview(bar);
    // Files are listed once, when the view loads.
    collectFiles();
    const double top = kBarTop + kBarHeight;
    const Rect below(0, top, screen.width(), screen.height() - top);
    std::error_code ec;
    // An empty list shows a message instead of the grid. is_directory gives false on error, so an
    // unreadable folder reads as missing.
    page->addSubview(files_.empty() ? makeEmptyFolderMessage(below, fs::is_directory(picturesDirectory(), ec))
                                    : makeGrid(below));
    // The reading label is added last so it draws above the grid or the message.
    page->addSubview(makeReadingLabel(below));
    setView(page);
}

void ImagePickerController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Leaving clears picking_. A read still running then finds it false and reports kClosedError
    // instead of reaching the delegate.
    setPicking(false);
}

std::shared_ptr<View> ImagePickerController::makeReadingLabel(Rect frame) {
    constexpr double kWidth = 120, kHeight = 44;
    readingLabel_ = View::make<Label>(Rect(frame.midX() - kWidth / 2, frame.midY() - kHeight / 2, kWidth, kHeight));
    readingLabel_->setText(std::string(kReadingTitle));
    readingLabel_->setTextAlignment(TextAlignment::Center);
    readingLabel_->setTextColor(Color::whiteColor());
    readingLabel_->setBackgroundColor(Color::white(0, 0.7f));
    readingLabel_->layer().setCornerRadius(8);
    readingLabel_->layer().setMasksToBounds(true);
    readingLabel_->setFont(Font::systemFontOfSize(15));
    // Only setPicking(true) shows it.
    readingLabel_->setHidden(true);
    return readingLabel_;
}

std::shared_ptr<View> ImagePickerController::makeEmptyFolderMessage(Rect frame, bool folderExists) {
    // %@ is replaced by the folder path through format.
    const char* message = folderExists ? "相册里还没有照片\n\n正在读取的文件夹：%@\n\n"
                                         "把 PNG 或 JPEG 照片放进这个文件夹，或者设置环境变量 "
                                         "VELMORA_PICTURES 换一个文件夹"
                                       : "找不到相册文件夹\n\n正在读取的文件夹：%@\n\n"
                                         "建好这个文件夹并放入照片，或者设置环境变量 "
                                         "VELMORA_PICTURES 换一个文件夹";
    emptyLabel_ = View::make<Label>(Rect(frame.minX() + kMessageMargin, frame.minY() + kMessageMargin,
                                         frame.width() - 2 * kMessageMargin, frame.height() - 2 * kMessageMargin));
    emptyLabel_->setText(format(message, picturesDirectory()));
    emptyLabel_->setNumberOfLines(0);
    emptyLabel_->setLineBreakMode(LineBreakMode::CharWrap);
    emptyLabel_->setTextAlignment(TextAlignment::Center);
    emptyLabel_->setTextColor(Color::darkGrayColor());
    emptyLabel_->setFont(Font::systemFontOfSize(15));
    return emptyLabel_;
}

double ImagePickerController::cellSize() const {
    // The screen width less kColumns + 1 gaps (both edges and between cells), split evenly. With
    // 320 points, 4 columns and 2-point gaps this gives (320 - 10) / 4 = 77.5.
    return (Screen::mainScreen().bounds().width() - (kColumns + 1) * kSpacing) / kColumns;
}

std::shared_ptr<View> ImagePickerController::makeGrid(Rect frame) {
    grid_ = View::make<ScrollView>(frame);
    const double cell = cellSize();
    // Thumbnails are requested in device pixels so they stay sharp at the screen's scale.
    const double pixels = cell * Screen::mainScreen().scale();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<ImagePickerController>(weak.lock()); };
    loader_ = ThumbnailLoader::create(Size{pixels, pixels}, kCachedThumbnails, [self](const std::string& path) {
        if (auto picker = self()) picker->thumbnailLoaded(path);
    });
    // Ceiling division: 10 files in 4 columns make 3 rows.
    const size_t rows = (files_.size() + kColumns - 1) / kColumns;
    // One gap on top, then each row's cell with a gap below it.
    grid_->setContentSize({frame.width(), kSpacing + static_cast<double>(rows) * (cell + kSpacing)});
    grid_->addObserver(this, "contentOffset", [self](const KeyValueChange&) {
        if (auto picker = self()) picker->layoutVisibleCells();
    });
    // The first layout, for the starting offset; later ones follow contentOffset changes.
    layoutVisibleCells();
    return grid_;
}

// Only the rows on screen are views; they ask for their thumbnails, then a few rows ahead.
void ImagePickerController::layoutVisibleCells() {
    const double pitch = cellSize() + kSpacing;
    const double top = grid_->contentOffset().y;
    // The direction changes only on a real move, so a layout without scrolling keeps the last
    // direction.
    if (top != lastOffset_) scrollingUp_ = top < lastOffset_;
    lastOffset_ = top;
    const long rows = static_cast<long>((files_.size() + kColumns - 1) / kColumns);
    // The first row whose cell reaches below the top. With a pitch of 79.5 and an offset of 200,
    // floor(198 / 79.5) = 2. A negative offset gives row 0.
    const long firstRow = std::max(0L, static_cast<long>(std::floor((top - kSpacing) / pitch)));
    // Pulled far past an edge, no row is on screen: lastRow is then firstRow - 1.
    const long lastRow =
        std::clamp(static_cast<long>(std::floor((top + grid_->bounds().height()) / pitch)), firstRow - 1, rows - 1);
    // The index of a row's first file; negative rows give 0.
    auto firstOf = [](long row) { return static_cast<size_t>(std::max(0L, row)) * kColumns; };
    // The last row may be partial, so end is capped at the file count.
    const size_t first = firstOf(firstRow), end = std::min(files_.size(), firstOf(lastRow + 1));

    // Cells whose index left [first, end) are detached and kept for reuse.
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        if (it->first >= first && it->first < end) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        reusableCells_.push_back(std::move(it->second));
        it = visibleCells_.erase(it);
    }
    // The files on screen are listed first, in grid order, before the rows ahead and behind.
    std::vector<std::string> wanted;
    for (size_t i = first; i < end; ++i) {
        wanted.push_back(files_[i]);
        if (visibleCells_.count(i)) continue;
        auto cell = dequeueCell();
        const size_t row = i / kColumns, column = i % kColumns;
        // Example with 4 columns: index 5 is row 1, column 1, at (kSpacing + pitch, kSpacing +
        // pitch).
        cell->setFrame(Rect(kSpacing + static_cast<double>(column) * pitch, kSpacing + static_cast<double>(row) * pitch,
                            cellSize(), cellSize()));
        showThumbnail(*cell, i);
        grid_->addSubview(cell);
        visibleCells_.emplace(i, std::move(cell));
    }
    // Ahead in the direction of travel first, then a row behind.
    auto wantRows = [&](long from, long to) {
        // Rows are cut to [0, rows): firstOf clamps negatives to 0, and a start at or past the
        // last row adds nothing.
        for (size_t i = firstOf(from); i < std::min(files_.size(), firstOf(std::min(rows, to))); ++i)
            wanted.push_back(files_[i]);
    };
    const long above = scrollingUp_ ? kRowsAhead : kRowsBehind, below = scrollingUp_ ? kRowsBehind : kRowsAhead;
    if (scrollingUp_) wantRows(firstRow - above, firstRow);
    wantRows(lastRow + 1, lastRow + 1 + below);
    if (!scrollingUp_) wantRows(firstRow - above, firstRow);
    // The loader gets the whole list again on each layout.
    loader_->want(wanted);
}

std::shared_ptr<ImageView> ImagePickerController::dequeueCell() {
    // A reused cell already has its label and tap; only a new cell is set up.
    if (!reusableCells_.empty()) {
        auto cell = std::move(reusableCells_.back());
        reusableCells_.pop_back();
        return cell;
    }
    auto cell = View::make<ImageView>(Rect());
    cell->setContentMode(ContentMode::ScaleAspectFill);
    cell->setClipsToBounds(true);
    cell->setBackgroundColor(Color::white(0.92f));
    cell->setUserInteractionEnabled(true);
    // This label is the cell's first subview, and showThumbnail relies on that order.
    auto unreadable = View::make<Label>(Rect(0, 0, cellSize(), cellSize()));
    unreadable->setText(std::string(kUnreadableTitle));
    unreadable->setTextAlignment(TextAlignment::Center);
    unreadable->setTextColor(Color::grayColor());
    unreadable->setFont(Font::systemFontOfSize(12));
    unreadable->setHidden(true);
    cell->addSubview(unreadable);
    std::weak_ptr<ViewController> weak = weak_from_this();
    cell->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& tap) {
        auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock());
        // The index comes from the cell's tag, which showThumbnail resets, so a recycled cell
        // reports its current file.
        if (self && tap.view()) self->tapped(static_cast<size_t>(tap.view()->tag()));
    }));
    return cell;
}

void ImagePickerController::showThumbnail(ImageView& cell, size_t index) {
    cell.setTag(static_cast<int>(index));
    // The thumbnail may not be loaded yet, and then the grey background shows. The label appears
    // only for files the loader marks unreadable.
    cell.setImage(loader_->thumbnail(files_[index]));
    cell.subviews().front()->setHidden(!loader_->isUnreadable(files_[index]));
}

void ImagePickerController::thumbnailLoaded(const std::string& path) {
    // Only cells on screen are refreshed. A file that scrolls into view later gets its thumbnail
    // through showThumbnail.
    for (const auto& [index, cell] : visibleCells_)
        if (files_[index] == path) showThumbnail(*cell, index);
}

std::shared_ptr<ImageView> ImagePickerController::cellForFile(size_t index) const {
    auto found = visibleCells_.find(index);
    // Null when the file's row is not on screen.
    return found == visibleCells_.end() ? nullptr : found->second;
}

void ImagePickerController::tapped(size_t index) {
    // A tap while a picture is read does nothing.
    if (index >= files_.size() || picking_) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    pickFile(files_[index], [weak](const std::string& error) {
        // An empty error means success, and kClosedError means the screen went away. No alert is
        // shown for either, or once the controller is gone.
        if (error.empty() || error == kClosedError || !weak.lock()) return;
        auto alert = std::make_shared<AlertView>(std::string("无法读取这张图片"), std::nullopt,
                                                 std::weak_ptr<AlertViewDelegate>(), std::string("确定"));
        alert->show();
    });
}

void ImagePickerController::pickFile(const std::string& path, PickDone done) {
    // picking_ and picks_ are read and written only on the main thread.
    VELMORA_CHECK(RunLoop::isMainThread());
    // fail calls done synchronously before pickFile returns.
    auto fail = [&done](const std::string& reason) {
        if (done) done(reason);
    };
    if (picking_) return fail("a picture is being read already");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail("no such file: " + path);
    setPicking(true);
    // Numbers this read. If the screen closes during pick 3 and pick 4 starts, pick 3's result
    // fails the check below.
    const std::uint64_t pick = ++picks_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Tests on a manual clock: moving it waits until the picture has been read and handed over.
    RunLoop::main().beginBackgroundWork();
    // The screen size is read here on the main thread, before the hop.
    pickQueue().async([weak, pick, path = path, pixels = screenPixels(), done = std::move(done)]() mutable {
        // Null for a file that is unreadable, no picture, truncated or over the size bound.
        auto image = Image::imageWithContentsOfFile(path, pixels);
        DispatchQueue::main().async(
            [weak, pick, path = std::move(path), image = std::move(image), done = std::move(done)] {
                auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock());
                if (self && self->picking_ && self->picks_ == pick)
                    self->finishPick(path, image, done);
                else if (done)
                    done(kClosedError);
            });
        RunLoop::main().endBackgroundWork();
    });
}

void ImagePickerController::finishPick(const std::string& path, const std::shared_ptr<Image>& image,
                                       const PickDone& done) {
    // Cleared first, so the label hides and taps work again even when the read failed.
    setPicking(false);
    if (!image) {
        if (done) done("not a readable PNG or JPEG picture: " + path);
        return;
    }
    std::error_code ec;
    // If the absolute path cannot be formed, the error code leaves it empty.
    ImagePickerMediaInfo info{{kImagePickerControllerOriginalImage, image},
                              {kImagePickerControllerReferenceURL, fs::absolute(path, ec).string()}};
    if (auto delegate = delegate_.lock()) delegate->didFinishPickingMediaWithInfo(*this, info);
    if (done) done("");
}

void ImagePickerController::setPicking(bool picking) {
    picking_ = picking;
    // Before loadView there is no label to update.
    if (readingLabel_) readingLabel_->setHidden(!picking);
}

void ImagePickerController::cancel() {
    VELMORA_CHECK(RunLoop::isMainThread());
    // Also ends a read in progress: its result goes to done as kClosedError.
    setPicking(false);
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
}

}  // namespace platform
