/*
 * Tests ImagePickerController against a real pictures folder under the test home, chosen through
 * VELMORA_PICTURES. The tests cover how it lists, shows and decodes many pictures, what it shows
 * for a missing or empty folder, and how a pick runs and ends. Pictures are hard links to three
 * small JPEGs, so hundreds of files cost little. Thumbnails and picks finish through the run loop,
 * so tests drive it with runUntil and advance. They then check the grid's cells, the thumbnail
 * loader's counters and cache, the alerts, and what the delegate or the pick callback received.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePickerController.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Takes the original image from the info map and dismisses the picker; std::any_cast throws if the
// entry holds another type.
class RecordingDelegate : public ImagePickerControllerDelegate {
public:
    std::vector<std::shared_ptr<Image>> picked;
    int cancelled = 0;
    void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerMediaInfo& info) override {
        picked.push_back(std::any_cast<std::shared_ptr<Image>>(info.at(kImagePickerControllerOriginalImage)));
        picker.dismissViewControllerAnimated(false);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        ++cancelled;
        picker.dismissViewControllerAnimated(false);
    }
};

class ImagePickerControllerTest : public controller_test::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        pictures_ = home() + "/Pictures";
        // The variable is set before any picker is made, so each picker reads this folder. The
        // overwrite flag 1 replaces any value inherited from the environment.
        setenv("VELMORA_PICTURES", pictures_.c_str(), 1);
    }
    void TearDown() override {
        // Unset here so the folder choice does not carry into later tests.
        unsetenv("VELMORA_PICTURES");
        window_.reset();
        ControllerTest::TearDown();
    }
    std::shared_ptr<ImagePickerController> showPicker() {
        auto picker = std::make_shared<ImagePickerController>();
        window_ = showWindow(picker);
        return picker;
    }
    // `count` pictures, hard links of a few small JPEGs, the first name the newest.
    void fillFolder(int count) {
        fs::create_directories(pictures_);
        const Color colours[] = {Color::redColor(), Color::rgba(0, 0, 1), Color::rgba(0, 0.6f, 0)};
        // One time for all, so the names give the order.
        const auto now = fs::file_time_type::clock::now();
        std::vector<std::string> originals;
        for (int i = 0; i < 3; ++i) {
            originals.push_back(home() + "/original" + std::to_string(i) + ".jpg");
            auto jpeg = Image::filled(400, 300, colours[i])->jpegRepresentation(0.8);
            writeFile(originals.back(), std::string(jpeg.begin(), jpeg.end()));
            fs::last_write_time(originals.back(), now);
        }
        for (int i = 0; i < count; ++i)
            fs::create_hard_link(originals[static_cast<size_t>(i) % originals.size()], pictures_ + "/" + name(i));
    }
    static std::string name(int i) {
        char text[32];
        // Five zero-padded digits keep name order equal to number order: photo00009 sorts before
        // photo00010.
        std::snprintf(text, sizeof text, "photo%05d.jpg", i);
        return text;
    }
    // Whether every cell on screen shows its thumbnail or its placeholder.
    static bool screenLoaded(const ImagePickerController& picker) {
        auto loader = picker.thumbnailLoader();
        for (size_t i = 0; i < picker.offeredFiles().size(); ++i) {
            auto cell = picker.cellForFile(i);
            // A cell counts as loaded when it has an image or the loader has marked its file
            // unreadable, since a broken file never gets an image. Files without a cell are
            // skipped.
            if (cell && !cell->image() && !loader->isUnreadable(picker.offeredFiles()[i])) return false;
        }
        return true;
    }
    static size_t cellsOnScreen(const ImagePickerController& picker) {
        size_t cells = 0;
        // Counts the files that currently have a cell.
        for (size_t i = 0; i < picker.offeredFiles().size(); ++i) cells += picker.cellForFile(i) ? 1 : 0;
        return cells;
    }

    std::string pictures_;
    std::shared_ptr<Window> window_;
};

TEST_F(ImagePickerControllerTest, ManyPicturesShowAtOnceAndOnlyThoseNearTheScreenAreDecoded) {
    constexpr int kPictures = 600;
    fillFolder(kPictures);
    // Newest of all, so on the first screen: a JPEG start and nothing after it.
    writeFile(pictures_ + "/broken.jpg", "\xFF\xD8\xFF\xE0 not a picture");
    fs::last_write_time(pictures_ + "/broken.jpg", fs::file_time_type::clock::now() + std::chrono::hours(1));
    writeFile(pictures_ + "/notes.txt", "not offered");

    auto picker = showPicker();
    // 601 files are offered: the 600 pictures plus broken.jpg, which is offered though it cannot
    // be read, while notes.txt is left out.
    ASSERT_EQ(picker->offeredFiles().size(), kPictures + 1u);
    EXPECT_EQ(picker->offeredFiles()[0], pictures_ + "/broken.jpg");
    auto grid = picker->gridView();
    ASSERT_TRUE(grid);
    // The grid is there before any thumbnail: they arrive through the run loop.
    const size_t onScreen = cellsOnScreen(*picker);
    EXPECT_GT(onScreen, 20u);
    EXPECT_LE(onScreen, 40u) << "only the cells on screen are views";
    // At the top the cells on screen belong to the first files, and none of them has an image yet.
    for (size_t i = 0; i < onScreen; ++i) EXPECT_FALSE(picker->cellForFile(i)->image());
    EXPECT_EQ(picker->thumbnailLoader()->cachedCount(), 0u);

    ASSERT_TRUE(runUntil([&] { return screenLoaded(*picker); }));
    auto broken = picker->cellForFile(0);
    EXPECT_FALSE(broken->image());
    EXPECT_FALSE(broken->subviews().front()->isHidden()) << "the placeholder says it cannot be read";
    auto photo = picker->cellForFile(1)->image();
    ASSERT_TRUE(photo);
    // The 400 x 300 original is reduced and cut to a 155-pixel square, the cell's size in pixels.
    EXPECT_EQ(photo->pixelWidth(), 155) << "cut to the cell's pixels";
    EXPECT_EQ(photo->pixelHeight(), 155);
    // Decodes must stay within the rows on screen plus kRowsAhead, kRowsBehind and one more, times
    // kColumns. A picker that decoded every file would exceed this.
    const size_t rowsNear = onScreen / ImagePickerController::kColumns + ImagePickerController::kRowsAhead +
                            ImagePickerController::kRowsBehind + 1;
    EXPECT_LE(picker->thumbnailLoader()->decodesStarted(), rowsNear * ImagePickerController::kColumns);

    // Scrolling to the far end decodes what comes on screen there, and the cache stays bounded.
    const double bottom = grid->contentSize().height - grid->bounds().height();
    // Stepping half a screen at a time brings every cell on screen on the way down, and each step
    // must load before the next one.
    const int halfScreens = static_cast<int>(bottom / (grid->bounds().height() / 2));
    for (int step = 0; step <= halfScreens; ++step) {
        grid->setContentOffset({0, step * grid->bounds().height() / 2});
        ASSERT_TRUE(runUntil([&] { return screenLoaded(*picker); })) << step;
    }
    grid->setContentOffset({0, bottom});
    ASSERT_TRUE(runUntil([&] { return screenLoaded(*picker); }));
    // At the bottom the last file, index 600, has a cell and the first file has none.
    EXPECT_TRUE(picker->cellForFile(kPictures));
    EXPECT_FALSE(picker->cellForFile(0));
    // However far the grid has scrolled, the cache holds no more than kCachedThumbnails.
    EXPECT_LE(picker->thumbnailLoader()->cachedCount(), ImagePickerController::kCachedThumbnails);
    EXPECT_LE(cellsOnScreen(*picker), 40u);

    // Pulled far past either edge, no row is on screen.
    for (double y : {-2000.0, bottom + 2000}) {
        grid->setContentOffset({0, y});
        // Offsets past either end leave no cell behind.
        EXPECT_EQ(cellsOnScreen(*picker), 0u) << y;
    }

    // Back at the top the cache may have let the first screen go: it is decoded again.
    grid->setContentOffset({0, 0});
    // The cache may have dropped the first screen's thumbnails, so loading must run again rather
    // than rely on them.
    ASSERT_TRUE(runUntil([&] { return screenLoaded(*picker); }));
    EXPECT_TRUE(picker->cellForFile(1)->image());

    // Tapping the placeholder says the picture cannot be read.
    window_->tapAt({20, 64 + 20});
    // The tap lands on the first cell, broken.jpg's placeholder; advance(1) lets its outcome
    // arrive before the alerts are counted.
    advance(1);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), std::string("无法读取这张图片"));
}

TEST_F(ImagePickerControllerTest, AnEmptyOrMissingFolderSaysWhichFolderAndHowToChooseAnother) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // none: the folder is missing
        bool exists;
        const char* firstLine;
    };
    const Case cases[] = {
        {"missing", {}, false, "找不到相册文件夹"},
        {"empty", {}, true, "相册里还没有照片"},
        {"no pictures", {"notes.txt", "clip.mp4"}, true, "相册里还没有照片"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pictures_);
        if (c.exists) fs::create_directories(pictures_);
        for (const auto& file : c.files) writeFile(pictures_ + "/" + file, "not a picture");
        auto picker = showPicker();
        EXPECT_TRUE(picker->offeredFiles().empty());
        EXPECT_FALSE(picker->gridView());
        auto label = picker->emptyFolderLabel();
        ASSERT_TRUE(label);
        ASSERT_TRUE(label->window()) << "on screen";
        const std::string text = label->text().value_or("");
        // rfind with position 0 tests that the text starts with the expected first line.
        EXPECT_EQ(text.rfind(c.firstLine, 0), 0u) << text;
        // The message must name both the folder and the variable that chooses another one.
        EXPECT_NE(text.find(pictures_), std::string::npos) << text;
        EXPECT_NE(text.find("VELMORA_PICTURES"), std::string::npos) << text;
    }
}

// A picked picture is read while the picker stays as it was, saying so; taps and picks meanwhile
// start nothing, and a picker closed before the picture is read drops it without a word.
TEST_F(ImagePickerControllerTest, APickedPictureIsReadWhileThePickerStaysAndOnlyAnOpenPickerHandsItOver) {
    // broken.jpg is given the newest time, so it is index 0 and the first cell.
    fillFolder(8);
    writeFile(pictures_ + "/broken.jpg", "\xFF\xD8\xFF\xE0 not a picture");
    fs::last_write_time(pictures_ + "/broken.jpg", fs::file_time_type::clock::now() + std::chrono::hours(1));
    using Close = std::function<void(ImagePickerController&)>;
    struct Case {
        const char* name;
        size_t tapped;  // 0: the broken file
        Close meanwhile;
        bool picked;
        bool alert;
    };
    const Close none = [](ImagePickerController&) {};
    const Close cancel = [](ImagePickerController& picker) { picker.cancel(); };
    const Close dismiss = [](ImagePickerController& picker) { picker.dismissViewControllerAnimated(false); };
    // An unreadable pick raises an alert only while the picker is open. A cancel or dismiss before
    // the read finishes stops both the delegate call and the alert.
    const Case cases[] = {
        {"read", 1, none, true, false},          {"unreadable", 0, none, false, true},
        {"cancelled", 1, cancel, false, false},  {"unreadable, cancelled", 0, cancel, false, false},
        {"dismissed", 1, dismiss, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<ViewController>();
        window_ = showWindow(root);
        auto picker = std::make_shared<ImagePickerController>();
        auto delegate = std::make_shared<RecordingDelegate>();
        picker->setDelegate(delegate);
        root->presentViewController(picker, false);
        // Taps the cell's centre; converting to nullptr gives window coordinates, as tapAt
        // expects.
        auto tap = [&](size_t index) {
            auto cell = picker->cellForFile(index);
            ASSERT_TRUE(cell);
            window_->tapAt(cell->convertPointTo({cell->bounds().midX(), cell->bounds().midY()}, nullptr));
        };
        tap(c.tapped);
        EXPECT_TRUE(picker->isPicking());
        EXPECT_FALSE(picker->readingLabel()->isHidden());
        EXPECT_TRUE(picker->readingLabel()->window());
        // While a pick runs, a tap on another cell and a direct pickFile must both start nothing,
        // and pickFile reports why through its callback.
        tap(2);
        std::string second;
        picker->pickFile(pictures_ + "/" + name(3), [&second](const std::string& error) { second = error; });
        EXPECT_EQ(second, "a picture is being read already");
        EXPECT_EQ(root->presentedViewController(), picker) << "the picker stays";
        // Runs the case's close action before the read completes.
        c.meanwhile(*picker);

        // One second on the manual clock lets the read finish.
        advance(1);
        EXPECT_FALSE(picker->isPicking());
        EXPECT_TRUE(picker->readingLabel()->isHidden());
        ASSERT_EQ(delegate->picked.size(), c.picked ? 1u : 0u);
        if (c.picked) {
            // 400 pixels wide means the delegate gets the full original, not a 155-pixel
            // thumbnail.
            EXPECT_EQ(delegate->picked[0]->pixelWidth(), 400);
        }
        EXPECT_EQ(AlertView::visibleAlerts().size(), c.alert ? 1u : 0u);
        // Alerts are dismissed and time advanced so that the next case starts with none showing.
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        advance(1);
    }
}

// pickFile runs here on a picker that was never presented. The callback gets an empty string on
// success and the error text otherwise, and the delegate hears only of a success.
TEST_F(ImagePickerControllerTest, APickTellsHowItEnded) {
    fillFolder(1);
    const std::string photo = pictures_ + "/" + name(0);
    writeFile(pictures_ + "/notes.png", "not a picture");
    struct Case {
        const char* name;
        std::string path;
        bool letGo;  // the picker is let go before its picture is read
        std::string outcome;
    };
    // A folder path is reported the same way as a missing file.
    const Case cases[] = {
        {"read", photo, false, ""},
        {"no picture", pictures_ + "/notes.png", false,
         "not a readable PNG or JPEG picture: " + pictures_ + "/notes.png"},
        {"missing", pictures_ + "/gone.png", false, "no such file: " + pictures_ + "/gone.png"},
        {"a folder", pictures_, false, "no such file: " + pictures_},
        {"let go", photo, true, ImagePickerController::kClosedError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picker = std::make_shared<ImagePickerController>();
        auto delegate = std::make_shared<RecordingDelegate>();
        picker->setDelegate(delegate);
        std::string outcome = "unanswered";
        picker->pickFile(c.path, [&outcome](const std::string& error) { outcome = error; });
        // Releasing the test's reference before the read finishes must still answer the callback,
        // with kClosedError.
        if (c.letGo) picker.reset();
        // advance(0) lets pending work run without moving the clock.
        advance(0);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(delegate->picked.size(), c.outcome.empty() ? 1u : 0u);
    }
}

}  // namespace
