#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ToolBar.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr double kBarTop = 20;
constexpr double kBarHeight = 44;

bool settingIsTrue(const Value& value) {
    if (value.isNumber()) return value.boolValue();
    if (!value.isText()) return false;
    std::string text = *value.text();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "true" || text == "yes" || text == "1";
}

// What the picture must cover: the whole screen in pixels.
Size screenPixels() {
    const Screen& screen = Screen::mainScreen();
    return {screen.bounds().width() * screen.scale(), screen.bounds().height() * screen.scale()};
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
    if (type != ImagePickerControllerSourceType::Camera) return true;
    return settingIsTrue(Bundle::main().objectForInfoDictionaryKey("StandIn")["CameraAvailable"]);
}

std::string ImagePickerController::picturesDirectory() {
    for (const char* name : {"VELMORA_PICTURES", "XDG_PICTURES_DIR"}) {
        if (const char* dir = std::getenv(name); dir && *dir) return dir;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Pictures";
}

void ImagePickerController::collectFiles() {
    const double cell = (Screen::mainScreen().bounds().width() - (kColumns + 1) * kSpacing) / kColumns;
    const double pixels = cell * Screen::mainScreen().scale();
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(picturesDirectory(), ec)) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)) continue;
        found.emplace_back(entry.last_write_time(entryError), entry.path().string());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    files_.clear();
    thumbnails_.clear();
    for (const auto& [time, path] : found) {
        auto thumbnail = Image::imageWithContentsOfFile(path, Size{pixels, pixels});
        if (!thumbnail) continue;
        files_.push_back(path);
        thumbnails_.push_back(thumbnail);
    }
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
    collectFiles();
    const double top = kBarTop + kBarHeight;
    page->addSubview(makeGrid(Rect(0, top, screen.width(), screen.height() - top)));
    setView(page);
}

std::shared_ptr<View> ImagePickerController::makeGrid(Rect frame) {
    auto grid = View::make<ScrollView>(frame);
    const double cell = (frame.width() - (kColumns + 1) * kSpacing) / kColumns;
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (size_t i = 0; i < files_.size(); ++i) {
        const size_t row = i / kColumns, column = i % kColumns;
        const double x = kSpacing + static_cast<double>(column) * (cell + kSpacing);
        const double y = kSpacing + static_cast<double>(row) * (cell + kSpacing);
        auto thumbnail = View::make<ImageView>(Rect(x, y, cell, cell));
        thumbnail->setImage(thumbnails_[i]);
        thumbnail->setContentMode(ContentMode::ScaleAspectFill);
        thumbnail->setClipsToBounds(true);
        thumbnail->setUserInteractionEnabled(true);
        thumbnail->addGestureRecognizer(
            std::make_shared<TapGestureRecognizer>([weak, path = files_[i]](GestureRecognizer&) {
                auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock());
                if (self && !self->pickFile(path)) {
                    auto alert = std::make_shared<AlertView>(std::string("无法读取这张图片"), std::nullopt,
                                                             std::weak_ptr<AlertViewDelegate>(), std::string("确定"));
                    alert->show();
                }
            }));
        grid->addSubview(thumbnail);
    }
    const size_t rows = (files_.size() + kColumns - 1) / kColumns;
    grid->setContentSize({frame.width(), kSpacing + static_cast<double>(rows) * (cell + kSpacing)});
    return grid;
}

bool ImagePickerController::pickFile(const std::string& path, std::string* error) {
    auto fail = [error](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail("no such file: " + path);
    auto image = Image::imageWithContentsOfFile(path, screenPixels());
    if (!image) return fail("not a readable PNG or JPEG picture: " + path);
    ImagePickerMediaInfo info{{kImagePickerControllerOriginalImage, image},
                              {kImagePickerControllerReferenceURL, fs::absolute(path, ec).string()}};
    if (auto delegate = delegate_.lock()) delegate->didFinishPickingMediaWithInfo(*this, info);
    return true;
}

void ImagePickerController::cancel() {
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
}

}  // namespace platform
