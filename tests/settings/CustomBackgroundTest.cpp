/*
 * Tests the custom background feature end to end: the settings screen's background row, its action
 * sheet, the image picker, the crop screen, the stored file and the main screen's use of it. The
 * fixture loads the main screen from the "MainView" storyboard inside a navigation controller and
 * window, opens settings under a manual clock, and points VELMORA_PICTURES at a fresh Pictures
 * folder. Helpers answer the sheet, go from picker to crop screen and read the stored file back,
 * while photo draws test pictures with cairo. The tests check mask geometry, stored JPEG size and
 * colour, cancel paths, the camera alert, file-size bounds, the picker's file list and the crop
 * view's coverage.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "common/CommonNames.h"
#include "monitor/MonitorClasses.h"
#include "monitor/ViewController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sdk/SdkClasses.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "settings/CustomBackground.h"
#include "settings/SettingViewController.h"
#include "settings/SettingsClasses.h"
#include "tests/support/InterlacedPng.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture of one colour with a red square in its top-left quarter.
std::shared_ptr<Image> photo(int w, int h, Color colour) {
    // Fills an ARGB32 surface with the colour, then paints a red w/4 x h/4 rectangle from the
    // origin; tests sample near the bottom-right so the red square stays out of the sample.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, w / 4.0, h / 4.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

class CustomBackgroundTest : public velmora::test::VelmoraTest {
protected:
    // The clock is manual so only advance() moves time, and the classes are registered before the
    // storyboard is read. After the settings button is pressed, advance(1) lets the push finish
    // before the top controller is cast; a failed cast stops the test at the ASSERT.
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        registerSdkClasses();
        registerMonitorClasses();
        registerSettingsClasses();
        pictures_ = home() + "/Pictures";
        fs::create_directories(pictures_);
        // The final argument 1 overwrites any value already set.
        setenv("VELMORA_PICTURES", pictures_.c_str(), 1);
        main_ = Storyboard::storyboardWithName("MainView")->instantiate<::ViewController>("ViewController");
        navigation_ = std::make_shared<NavigationController>(main_);
        window_ = std::make_shared<Window>();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        main_->settingButtonPressed();
        advance(1);
        settings_ = std::dynamic_pointer_cast<SettingViewController>(navigation_->topViewController());
        ASSERT_TRUE(settings_);
    }
    void TearDown() override {
        // Unsets the variable and releases the controllers and window before the base TearDown.
        unsetenv("VELMORA_PICTURES");
        settings_.reset();
        window_.reset();
        navigation_.reset();
        main_.reset();
        VelmoraTest::TearDown();
    }
    // Writes info.json under home with the given answers under "StandIn"; the camera test uses it
    // to report a camera as available.
    void setStandIn(ValueMap answers) {
        velmora::test::ResourceOverlay::setInfo(home() + "/info.json",
                                                ValueMap{{"StandIn", Value(std::move(answers))}});
    }
    // Writes the bytes into the pictures folder and returns the full path for picking.
    std::string addPicture(const std::string& name, const Bytes& bytes) {
        std::string path = pictures_ + "/" + name;
        writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // The background row's sheet, answered with a button.
    void answerSheet(long button) {
        // Selects row 3 of section 0 in the settings table. The sheet must have four buttons with
        // cancel at index 3; tests use 0 for the camera, 1 for the picker and 2 to restore the
        // theme default.
        settings_->didSelectRowAtIndexPath(*settings_->tableView(), IndexPath::indexPathForRow(3, 0));
        auto sheets = ActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0]->title(), std::string("自定义背景图片"));
        ASSERT_EQ(sheets[0]->numberOfButtons(), 4);
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "拍照");
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(1), "从相册选择");
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(2), "恢复成主题默认");
        EXPECT_EQ(sheets[0]->cancelButtonIndex(), 3);
        // advance(1) lets whatever the clicked button presents or dismisses finish.
        sheets[0]->clickButtonAtIndex(button);
        advance(1);
    }
    std::shared_ptr<ImagePickerController> shownPicker() const {
        return std::dynamic_pointer_cast<ImagePickerController>(window_->frontViewController());
    }
    // Through the sheet and the picker to the crop screen.
    std::shared_ptr<ImageCropViewController> pickToCrop(const std::string& path) {
        answerSheet(1);
        auto picker = shownPicker();
        EXPECT_TRUE(picker);
        if (!picker) return nullptr;
        // error starts non-empty so a callback that never runs fails the empty-string check; an
        // empty outcome means the pick succeeded.
        std::string error = "unanswered";
        picker->pickFile(path, [&error](const std::string& outcome) { error = outcome; });
        advance(1);
        EXPECT_EQ(error, "");
        EXPECT_FALSE(shownPicker()) << "the picker is dismissed";
        // The crop screen is pushed on the navigation stack, so it is read from there and not from
        // the window's front controller.
        return std::dynamic_pointer_cast<ImageCropViewController>(navigation_->topViewController());
    }
    Bytes storedBytes() const {
        // Reads at most kMaxFileBytes; a missing or unreadable file yields empty bytes.
        auto text = FileManager::contentsAtPath(CustomBackground::path(), platform::Image::kMaxFileBytes);
        return text ? Bytes(text->begin(), text->end()) : Bytes{};
    }

    std::string pictures_;
    std::shared_ptr<::ViewController> main_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<SettingViewController> settings_;
};

TEST_F(CustomBackgroundTest, MaskFormulasFollowTheScreenAndTheCropView) {
    // For a 320 x 568 screen the mask starts at 94.5 and ends 64.5 above the bottom, leaving 568 -
    // 159 = 409 points of height.
    EXPECT_EQ(CustomBackground::maskRect({0, 0, 320, 568}, {0, 0, 320, 568}), Rect(0, 94.5, 320, 409));
    // The same two margins hold for all three heights, so only the mask height changes, e.g. 480 -
    // 159 = 321.
    for (double h : {480.0, 568.0, 667.0}) {
        Rect mask = CustomBackground::maskRect({0, 0, 320, h}, {0, 0, 320, h});
        EXPECT_EQ(mask.minY(), 94.5) << h;
        EXPECT_EQ(h - mask.maxY(), 64.5) << h;
    }
    // The mask is found for the screen and then centred in the 360 x 500 crop view: x = (360 -
    // 320) / 2 = 20 and y = 94.5 - (568 - 500) / 2 = 60.5.
    EXPECT_EQ(CustomBackground::maskRect({0, 0, 320, 568}, {0, 0, 360, 500}), Rect(20, 60.5, 320, 409));
    // For the rect at (10, 20) sized 30 x 40 the path starts at bottom-left (10, 60), runs to
    // bottom-right, top-right and top-left, then closes; the close element's point is not
    // compared.
    auto path = CustomBackground::maskPath({10, 20, 30, 40});
    using K = BezierPath::Kind;
    const std::vector<std::pair<K, Point>> expected{
        {K::Move, {10, 60}}, {K::Line, {40, 60}}, {K::Line, {40, 20}}, {K::Line, {10, 20}}, {K::Close, {}}};
    ASSERT_EQ(path.elements().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(path.elements()[i].kind, expected[i].first) << i;
        if (expected[i].first != K::Close) {
            EXPECT_EQ(path.elements()[i].point, expected[i].second) << i;
        }
    }
}

TEST_F(CustomBackgroundTest, PickAndCropStoresAJpegNamedBgPngAndTheMainScreenShowsIt) {
    auto crop = pickToCrop(addPicture("holiday.png", photo(1200, 1600, Color::rgba(0, 0.5f, 0))->pngRepresentation()));
    ASSERT_TRUE(crop);
    // The crop screen hides the navigation bar and fills the 320 x 568 screen with the same mask
    // as the formula test.
    EXPECT_TRUE(navigation_->isNavigationBarHidden());
    EXPECT_EQ(crop->view()->frame(), Rect(0, 0, 320, 568));
    EXPECT_EQ(crop->maskRect(), Rect(0, 94.5, 320, 409));
    // The status bar over its black margins is light: the crop screen chooses it, the bar
    // being hidden.
    EXPECT_EQ(window_->frontViewController(), navigation_);
    // With the bar hidden, the navigation controller hands status bar style to the crop screen,
    // which asks for light content.
    EXPECT_EQ(navigation_->childViewControllerForStatusBarStyle(), crop);
    EXPECT_EQ(crop->preferredStatusBarStyle(), StatusBarStyle::LightContent);
    crop->cropImage();
    advance(1);
    EXPECT_EQ(navigation_->topViewController(), settings_);
    EXPECT_FALSE(navigation_->isNavigationBarHidden());
    EXPECT_EQ(navigation_->childViewControllerForStatusBarStyle(), nullptr) << "the bar's dark text again";
    EXPECT_TRUE(logged("crop image <Image 320x409 @2x>"));
    EXPECT_TRUE(logged("crop rect {{"));

    Bytes stored = storedBytes();
    ASSERT_GE(stored.size(), 3u);
    // The first three bytes must be FF D8 FF, the JPEG start-of-image marker followed by another
    // marker, whatever the file's name says.
    EXPECT_EQ(stored[0], 0xFF);
    EXPECT_EQ(stored[1], 0xD8);
    EXPECT_EQ(stored[2], 0xFF);
    auto picture = Image::fromData(stored);
    ASSERT_TRUE(picture);
    // The 320 x 409 point mask at 2x gives 640 x 818 pixels.
    EXPECT_EQ(picture->pixelWidth(), 640);
    EXPECT_EQ(picture->pixelHeight(), 818);
    // After storing, settings shows a thumbnail in place of the background label.
    EXPECT_FALSE(settings_->thumbImageView()->isHidden());
    EXPECT_TRUE(settings_->bgLabel()->isHidden());
    EXPECT_TRUE(settings_->thumbImageView()->image());

    // Back on the main screen, the picture replaces the theme's.
    settings_->onBackAction();
    advance(1);
    auto shown = main_->bgImageView()->image();
    ASSERT_TRUE(shown);
    // Sampling 5 pixels in from the bottom-right keeps clear of the red square in the top-left, so
    // the photo's green shows.
    auto colour = shown->pixelAt(shown->pixelWidth() - 5, shown->pixelHeight() - 5);
    ASSERT_TRUE(colour);
    EXPECT_NEAR(colour->green, 0.5, 0.05);
    EXPECT_NEAR(colour->red, 0, 0.05);
}

TEST_F(CustomBackgroundTest, EveryCancelLeavesAStoredBackgroundInPlace) {
    // Stores a known background first so every cancel path can be compared against the same bytes.
    CustomBackground::store(*photo(64, 64, Color::blackColor()));
    const Bytes before = storedBytes();
    const std::string path = addPicture("a.png", photo(800, 800, Color::whiteColor())->pngRepresentation());

    // Button 3 is cancel: the sheet closes and nothing is presented over the navigation
    // controller.
    answerSheet(3);
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
    EXPECT_FALSE(window_->frontViewController() != navigation_);

    answerSheet(1);
    ASSERT_TRUE(shownPicker());
    // Cancelling the picker returns to settings without a crop screen.
    shownPicker()->cancel();
    advance(1);
    EXPECT_FALSE(shownPicker());
    EXPECT_EQ(navigation_->topViewController(), settings_);

    auto crop = pickToCrop(path);
    ASSERT_TRUE(crop);
    // Cancelling the crop stores nothing: the bytes match and no alert is shown.
    crop->cancelCrop();
    advance(1);
    EXPECT_EQ(navigation_->topViewController(), settings_);
    EXPECT_EQ(storedBytes(), before);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(CustomBackgroundTest, TakingAPhotoNeedsACamera) {
    answerSheet(0);
    auto alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), std::string("设备不支持拍照"));
    EXPECT_EQ(alerts[0]->message(), std::string("设备不支持拍照"));
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    EXPECT_FALSE(shownPicker());
    // Dismisses the alert so the later check finds none left.
    alerts[0]->clickButtonAtIndex(0);

    // With CameraAvailable set, the same button opens a picker whose source is the camera.
    setStandIn({{"CameraAvailable", true}});
    answerSheet(0);
    ASSERT_TRUE(shownPicker());
    EXPECT_EQ(shownPicker()->sourceType(), ImagePickerControllerSourceType::Camera);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(CustomBackgroundTest, RestoringTheThemeDeletesTheFile) {
    CustomBackground::store(*photo(64, 64, Color::blackColor()));
    // viewWillAppear refreshes the row, so the stored file shows as a thumbnail before the
    // restore.
    settings_->viewWillAppear(false);
    EXPECT_FALSE(settings_->thumbImageView()->isHidden());
    // Button 2 deletes the file, hides the thumbnail and shows the label again.
    answerSheet(2);
    EXPECT_FALSE(CustomBackground::exists());
    EXPECT_TRUE(settings_->thumbImageView()->isHidden());
    EXPECT_FALSE(settings_->bgLabel()->isHidden());
    // Nothing to delete: the same, and no message.
    answerSheet(2);
    EXPECT_FALSE(settings_->bgLabel()->isHidden());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(CustomBackgroundTest, APicturePastItsBoundIsTreatedLikeAnUnreadablePicture) {
    // A stored background padded with zero bytes (a hole that takes no disk) up to the bound
    // still shows: the decoder stops at the picture's end.
    CustomBackground::store(*photo(64, 64, Color::rgba(0, 0, 1)));
    // Sets the file's length with ftruncate, which appends zero bytes when growing it. Returns
    // false if the file cannot be opened or resized; the descriptor is closed once opened.
    auto resize = [](const std::string& path, std::uint64_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool resized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        return resized;
    };
    // At exactly kMaxFileBytes the padded file still loads.
    ASSERT_TRUE(resize(CustomBackground::path(), Image::kMaxFileBytes));
    EXPECT_TRUE(CustomBackground::load({64, 64}));

    // One byte more and it is like a file that is no picture: the thumbnail is empty (still in
    // place of the label) and the main screen shows no background.
    ASSERT_TRUE(resize(CustomBackground::path(), Image::kMaxFileBytes + 1));
    // One byte past the bound, load fails as it would for a file that is no picture.
    EXPECT_FALSE(CustomBackground::load({64, 64}));
    // The thumbnail stays in place of the label but has no image, and the main screen gets no
    // background.
    settings_->viewWillAppear(false);
    EXPECT_FALSE(settings_->thumbImageView()->isHidden());
    EXPECT_FALSE(settings_->thumbImageView()->image());
    EXPECT_TRUE(settings_->bgLabel()->isHidden());
    settings_->onBackAction();
    advance(1);
    EXPECT_FALSE(main_->bgImageView()->image());
    EXPECT_EQ(fs::file_size(CustomBackground::path()), Image::kMaxFileBytes + 1) << "the file is left as it is";

    // A photo past the bound cannot be picked, like one that is no picture.
    const std::string big = addPicture("big.jpg", photo(64, 64, Color::whiteColor())->jpegRepresentation(1.0));
    // A JPEG grown past the bound is refused with the same message as an unreadable file.
    ASSERT_TRUE(resize(big, Image::kMaxFileBytes + 1));
    auto picker = std::make_shared<ImagePickerController>();
    std::string error;
    picker->pickFile(big, [&error](const std::string& outcome) { error = outcome; });
    advance(0);
    EXPECT_EQ(error, "not a readable PNG or JPEG picture: " + big);
}

TEST_F(CustomBackgroundTest, PickerOffersPicturesNewestFirstAndMarksUnreadableOnes) {
    auto good = photo(300, 200, Color::whiteColor());
    const Bytes jpeg = good->jpegRepresentation(1.0);
    Bytes huge = jpeg;  // claims 20000 x 20000 in its frame header
    // Scans from index 2, past the start-of-image marker, for the FF C0 frame marker; in the JPEG
    // layout the bytes after its length and precision hold the height and then the width, both
    // overwritten. i + 9 < size keeps i + 8 in range.
    for (size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0x4E;
            huge[i + 6] = huge[i + 8] = 0x20;
            break;
        }
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* name;
        Bytes bytes;
        int hoursOld;
    };
    const File files[] = {
        {"notes.txt", Bytes{'n', 'o', 't', 'e', 's'}, 7},
        {"scan", jpeg, 6},
        {"old.png", good->pngRepresentation(), 5},
        {"new.jpg", jpeg, 4},
        {"notes.png", Bytes{'n', 'o', 't', 'e', 's'}, 3},
        {"cut.jpg", Bytes(jpeg.data(), jpeg.data() + jpeg.size() / 2), 2},
        {"huge.jpg", huge, 1},
    };
    // Each file's write time is set its hours before now, from 7 for notes.txt to 1 for huge.jpg,
    // so newest first is this list in reverse.
    for (const auto& file : files)
        fs::last_write_time(addPicture(file.name, file.bytes), now - std::chrono::hours(file.hoursOld));
    answerSheet(1);
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    // A picture's name is taken at its word, other files are offered when they start as a
    // picture does: the cut, the oversized and the misnamed ones show a placeholder once their
    // thumbnails have been tried.
    const std::vector<std::string> offered{pictures_ + "/huge.jpg", pictures_ + "/cut.jpg", pictures_ + "/notes.png",
                                           pictures_ + "/new.jpg",  pictures_ + "/old.png", pictures_ + "/scan"};
    // notes.txt is left out: neither its name nor its bytes are a picture's. scan has no extension
    // but JPEG bytes, so it is offered, and notes.png is offered on its name alone.
    EXPECT_EQ(picker->offeredFiles(), offered);
    auto loader = picker->thumbnailLoader();
    // Waits until the loader has tried all six thumbnails, readable or not.
    ASSERT_TRUE(runUntil([&] { return loader->cachedCount() == offered.size(); }));
    for (size_t i = 0; i < offered.size(); ++i) {
        auto cell = picker->cellForFile(i);
        ASSERT_TRUE(cell) << i;
        // The first three offered, huge, cut and notes.png, cannot be decoded: their cells have no
        // image and a visible first subview, the placeholder; the other three are the reverse.
        const bool readable = i >= 3;
        EXPECT_EQ(cell->image() != nullptr, readable) << offered[i];
        EXPECT_EQ(cell->subviews().front()->isHidden(), readable) << offered[i];
    }

    // Each bad file, plus one that does not exist, must give a non-empty error.
    for (const char* bad : {"notes.png", "cut.jpg", "huge.jpg", "missing.png"}) {
        std::string error;
        picker->pickFile(pictures_ + "/" + bad, [&error](const std::string& outcome) { error = outcome; });
        advance(0);
        EXPECT_FALSE(error.empty()) << bad;
    }
    EXPECT_EQ(shownPicker(), picker) << "a bad pick changes nothing";
}

TEST_F(CustomBackgroundTest, AnInterlacedPngLargerThanTheScreenIsChosenAndStored) {
    auto crop = pickToCrop(
        addPicture("interlaced.png", velmora::test::interlacedPng(*photo(1200, 1600, Color::rgba(0, 0.5f, 0)))));
    ASSERT_TRUE(crop);
    // Reduced to what covers the screen's 640 x 1136 pixels.
    EXPECT_EQ(crop->originalImage()->pixelWidth(), 852);
    EXPECT_EQ(crop->originalImage()->pixelHeight(), 1136);
    crop->cropImage();
    advance(1);
    auto stored = Image::fromData(storedBytes());
    ASSERT_TRUE(stored);
    // The stored crop is the same 640 x 818 as for a plain PNG.
    EXPECT_EQ(stored->pixelWidth(), 640);
    EXPECT_EQ(stored->pixelHeight(), 818);
    auto colour = stored->pixelAt(stored->pixelWidth() - 5, stored->pixelHeight() - 5);
    ASSERT_TRUE(colour);
    EXPECT_NEAR(colour->green, 0.5, 0.05);
    EXPECT_NEAR(colour->red, 0, 0.05);
}

TEST_F(CustomBackgroundTest, CropViewNeverShowsAGapInsideTheMask) {
    auto crop = pickToCrop(addPicture("wide.png", photo(2000, 1000, Color::whiteColor())->pngRepresentation()));
    ASSERT_TRUE(crop);
    auto view = crop->cropView();
    const Rect mask = crop->maskRect();
    // True when the image frame contains the mask on all four sides, allowing 1e-9 of rounding.
    auto covers = [&] {
        Rect f = view->imageFrame();
        return f.minX() <= mask.minX() + 1e-9 && f.minY() <= mask.minY() + 1e-9 && f.maxX() >= mask.maxX() - 1e-9 &&
               f.maxY() >= mask.maxY() - 1e-9;
    };
    // As small as covers the mask: the height fits exactly.
    EXPECT_NEAR(view->imageFrame().height(), mask.height(), 1e-9);
    // Fitted to the 409-point mask height, the 2000 x 1000 picture is 818 points wide, covering
    // the 320-point width with room to spare.
    EXPECT_TRUE(covers());
    // A large drag right and down is clamped so the image's left edge stops at the mask's left
    // edge.
    window_->dragFrom({160, 300}, {700, 900});
    EXPECT_TRUE(covers());
    EXPECT_EQ(view->imageFrame().minX(), mask.minX());
    for (double steps : {-10.0, 30.0, -3.0}) {
        // Zooming out, in and out again must keep the mask covered, and the zoom stops at
        // kMaximumZoom times the mask height.
        window_->wheelAt({100, 200}, steps);
        EXPECT_TRUE(covers()) << steps;
    }
    EXPECT_LE(view->imageFrame().height(), mask.height() * ImageCropView::kMaximumZoom + 1e-6);
    // A huge move up and left is clamped at the picture's bottom-right corner, so the crop rect,
    // in picture pixels, ends at 2000, 1000.
    view->moveBy(-10000, -10000);
    EXPECT_TRUE(covers());
    Rect cut = view->cropRect();
    EXPECT_NEAR(cut.maxX(), 2000, 1e-6);
    EXPECT_NEAR(cut.maxY(), 1000, 1e-6);
}

TEST_F(CustomBackgroundTest, MainScreenPreparesItsBackgroundOncePerChange) {
    settings_->onBackAction();
    advance(1);
    auto view = main_->bgImageView();
    auto theme = view->image();
    ASSERT_TRUE(theme);
    // The theme picture is prepared at twice the view's point size in pixels.
    EXPECT_EQ(theme->pixelWidth(), view->bounds().width() * 2);
    EXPECT_EQ(theme->pixelHeight(), view->bounds().height() * 2);
    main_->viewWillAppear(false);
    EXPECT_EQ(view->image(), theme) << "nothing changed: the same picture";

    // Changing the stored theme index makes the next viewWillAppear prepare a different picture.
    UserDefaults::standard().setInteger(3, kThemeIndexKey);
    main_->viewWillAppear(false);
    auto other = view->image();
    EXPECT_NE(other, theme);

    // A phone photo far larger than the screen comes out at the view's pixels.
    CustomBackground::store(*photo(3024, 4032, Color::rgba(0, 0, 1)));
    // The 3024 x 4032 photo comes out at the view's pixel size, and an unchanged file keeps the
    // same image object on the next appearance.
    main_->viewWillAppear(false);
    auto custom = view->image();
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->pixelWidth(), view->bounds().width() * 2);
    EXPECT_EQ(custom->pixelHeight(), view->bounds().height() * 2);
    main_->viewWillAppear(false);
    EXPECT_EQ(view->image(), custom);

    // A replaced file is read again; a file that is no picture leaves the background empty.
    writeFile(CustomBackground::path(), "not a picture");
    main_->viewWillAppear(false);
    EXPECT_FALSE(view->image());
    CustomBackground::remove();
    main_->viewWillAppear(false);
    EXPECT_TRUE(view->image());
}

}  // namespace
