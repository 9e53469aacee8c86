/*
 * Drives the settings screen and the flows that start from it. On every appearance it rebuilds the
 * sound, duration and theme labels from stored values, tints them and a new back button with the
 * current theme colour, and shows either the background label or a thumbnail of the custom
 * background. Row taps push one of three storyboard pickers with this controller as their
 * delegate, or open the background sheet, the store page or the share panel. The background flow
 * goes from the sheet to an image picker and then to a crop controller, whose callbacks store the
 * cropped image and pop back. Every delegate it hands out comes from sharedSelf, so the controller
 * must be owned by a shared_ptr, which the registered storyboard factory provides.
 */
#include "settings/SettingViewController.h"

#include <algorithm>

#include "common/CommonNames.h"
#include "common/RZPlayer.h"
#include "common/RZThemeManager.h"
#include "common/ThemeNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "settings/CustomBackground.h"
#include "settings/DurationViewController.h"
#include "settings/ShareMessageStep.h"
#include "settings/SoundSelectViewController.h"
#include "settings/TableRowInsets.h"
#include "settings/ThemeSelectViewController.h"
#include "settings/UIShareView.h"

using platform::UserDefaults;

namespace {

// The storyboard that holds the three pickers; pushPicker instantiates each of them from it by
// identifier.
constexpr const char* kStoryboardName = "MainView";
// kRateAppURL: the application's page in the store, a setting.
constexpr const char* kRateAppURLKey = "RateURL";
// The first sound index that shows a tune name instead of a numbered tone; indices 1 to 6 are the
// tones.
constexpr long kFirstTuneRow = 7;
// Tags 10 to 14, inclusive, mark the theme buttons that didClickThemeAction unchecks.
constexpr int kFirstThemeButtonTag = 10;
constexpr int kLastThemeButtonTag = 14;

enum Section : long { kChoicesSection = 0, kSpreadSection = 1 };
enum ChoiceRow : long { kSoundRow = 0, kDurationRow = 1, kThemeRow = 2, kBackgroundRow = 3 };
enum SpreadRow : long { kRateRow = 0, kShareRow = 1 };
// These values must follow the order of the other-button titles given in
// showCustomBackgroundSheet.
enum BackgroundSheetButton : long { kTakePhotoButton = 0, kPhotoLibraryButton = 1, kRestoreThemeButton = 2 };

}  // namespace

// Binds the storyboard outlets and the button action by name. These names must match the ones in
// the storyboard.
SettingViewController::SettingViewController() {
    declareOutlet("tableView", tableView_);
    declareOutlet("soundLabel", soundLabel_);
    declareOutlet("durationLabel", durationLabel_);
    declareOutlet("themeLabel", themeLabel_);
    declareOutlet("bgLabel", bgLabel_);
    declareOutlet("thumbImageView", thumbImageView_);
    registerAction("didClickThemeAction", [this](platform::View* sender) { didClickThemeAction(sender); });
}

// Yields an empty pointer when no shared_ptr owns this controller. Every delegate set from it
// would then be empty too.
std::shared_ptr<SettingViewController> SettingViewController::sharedSelf() {
    return std::dynamic_pointer_cast<SettingViewController>(weak_from_this().lock());
}

// The theme names are loaded once here. themeLabelText depends on them and runs later, on every
// appearance.
void SettingViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    navigationItem()->setTitle(std::string("设置"));
    themeArray_ = themeNames();
}

// Showing the current choices

void SettingViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    soundLabel()->setText(soundLabelText());
    durationLabel()->setText(durationLabelText());
    themeLabel()->setText(themeLabelText());
    // This runs on each appearance, so a theme chosen in the theme picker recolours the labels and
    // the rebuilt back button when the user comes back.
    colorLabels();
    makeBackButton();
    showBackgroundRow();
}

std::string SettingViewController::soundLabelText() {
    // Missing, empty and unreadable values read as no sound, as they do for the player.
    const long n = static_cast<long>(RZPlayer::alertSoundIndex());
    if (n == 0) return "无提示音";
    // For example, index 3 gives 提示音3, index 9 gives row 9's tune, 铁骑, and any index from 13 up
    // gives Good Day.
    if (n < kFirstTuneRow) return platform::format("提示音%ld", n);
    if (n < SoundSelectViewController::kGoodDayRow)
        return SoundSelectViewController::soundNames()[static_cast<size_t>(n)];
    return SoundSelectViewController::soundNames()[SoundSelectViewController::kGoodDayRow];
}

std::string SettingViewController::durationLabelText() {
    const auto seconds = UserDefaults::standard().integerForKey(kTimerDurationKey);
    // A stored value below DurationViewController::kShortestSeconds is shown as that minimum
    // instead.
    return platform::format("%ld秒", std::max<std::int64_t>(DurationViewController::kShortestSeconds, seconds));
}

std::string SettingViewController::themeLabelText() const {
    if (themeArray_.empty()) return {};
    const auto index = UserDefaults::standard().integerForKey(kThemeIndexKey);
    // Index 0 and any value outside 1 to size-1 fall back to the first name. With five names, a
    // stored 7 shows themeArray_[0].
    const bool named = index >= 1 && index < static_cast<std::int64_t>(themeArray_.size());
    return themeArray_[named ? static_cast<size_t>(index) : 0];
}

void SettingViewController::colorLabels() const {
    const platform::Color theme = RZThemeManager::shareRZThemeManager().currentThemeColor();
    for (const auto& label : {soundLabel(), durationLabel(), themeLabel(), bgLabel()}) label->setTextColor(theme);
}

void SettingViewController::makeBackButton() {
    // The closure holds only a weak pointer, so the button kept by this controller's navigation
    // item does not keep the controller alive. A tap after the controller is gone does nothing.
    std::weak_ptr<SettingViewController> weak = sharedSelf();
    auto back = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("button_back_normal"),
                                                          platform::BarButtonItemStyle::Plain, [weak] {
                                                              if (auto self = weak.lock()) self->onBackAction();
                                                          });
    back->setTintColor(RZThemeManager::shareRZThemeManager().currentThemeColor());
    navigationItem()->setLeftBarButtonItem(back);
}

// Changes what the screen shows, so not const though the compiler would allow it.
void SettingViewController::showBackgroundRow() {  // NOLINT(readability-make-member-function-const)
    const bool custom = CustomBackground::exists();
    const platform::Size thumb = thumbImageView()->bounds().size;
    // The thumbnail is decoded at pixel size. A 40 by 40 point view on a 2x screen asks for 80 by
    // 80.
    const double scale = platform::Screen::mainScreen().scale();
    // A file that is no picture leaves the thumbnail empty, still in place of the label.
    thumbImageView()->setImage(custom ? CustomBackground::load({thumb.width * scale, thumb.height * scale}) : nullptr);
    // The thumbnail and the label are never shown together; which one appears depends on whether a
    // custom background exists.
    thumbImageView()->setHidden(!custom);
    bgLabel()->setHidden(custom);
}

void SettingViewController::onBackAction() {
    // Without a navigation controller, the back button does nothing.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Rows

void SettingViewController::willDisplayCell(platform::TableView& tableView, platform::TableViewCell& cell,
                                            const platform::IndexPath&) {
    zeroRowInsets(tableView, cell);
}

void SettingViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                    const platform::IndexPath& indexPath) {
    // Rows not listed here, and any other section, only get deselected.
    if (indexPath.section == kChoicesSection) {
        switch (indexPath.row) {
        case kSoundRow: pushPicker<SoundSelectViewController>("SoundSelectViewController"); break;
        case kDurationRow: pushPicker<DurationViewController>("DurationViewController"); break;
        case kThemeRow: pushPicker<ThemeSelectViewController>("ThemeSelectViewController"); break;
        case kBackgroundRow: showCustomBackgroundSheet(); break;
        default: break;
        }
    } else if (indexPath.section == kSpreadSection) {
        switch (indexPath.row) {
        case kRateRow: openRatePage(); break;
        case kShareRow: showSharePanel(); break;
        default: break;
        }
    }
    // Every tap deselects its row with animation, whatever the action was.
    tableView.deselectRowAtIndexPath(indexPath, true);
}

template <typename Picker>
void SettingViewController::pushPicker(const std::string& identifier) {
    // The identifier must match both the storyboard and a class registered by
    // registerSettingsClasses. If instantiation fails, nothing is shown.
    auto picker = platform::Storyboard::storyboardWithName(kStoryboardName)->instantiate<Picker>(identifier);
    if (!picker) return;
    // The picker reports back through the didSelect methods below.
    picker->setDelegate(sharedSelf());
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void SettingViewController::showCustomBackgroundSheet() {
    // The sheet reports back to clickedButtonAtIndex and is shown in the application's key window.
    auto sheet = std::make_shared<platform::ActionSheet>(
        std::string(kCustomBackgroundSheetTitle), std::weak_ptr<platform::ActionSheetDelegate>(sharedSelf()),
        std::string("取消"), std::nullopt, std::vector<std::string>{"拍照", "从相册选择", "恢复成主题默认"});
    auto window = platform::Application::sharedApplication().keyWindow();
    sheet->showInView(window.get());
}

void SettingViewController::clickedButtonAtIndex(platform::ActionSheet&, long buttonIndex) {
    switch (buttonIndex) {
    case kTakePhotoButton: takePhoto(); break;
    case kPhotoLibraryButton: presentImagePicker(platform::ImagePickerControllerSourceType::PhotoLibrary); break;
    case kRestoreThemeButton: restoreThemeBackground(); break;
    default: break;  // the cancel button: a stored background stays
    }
}

void SettingViewController::takePhoto() {
    // Without a camera, the user gets an alert with no delegate, and the choice ends there.
    if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerControllerSourceType::Camera)) {
        presentImagePicker(platform::ImagePickerControllerSourceType::Camera);
        return;
    }
    auto alert =
        std::make_shared<platform::AlertView>(std::string("设备不支持拍照"), std::string("设备不支持拍照"),
                                              std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
    alert->show();
}

void SettingViewController::presentImagePicker(platform::ImagePickerControllerSourceType sourceType) {
    // A new picker is made each time. This controller receives both the picked media and the
    // cancel.
    auto picker = std::make_shared<platform::ImagePickerController>();
    picker->setSourceType(sourceType);
    picker->setDelegate(sharedSelf());
    platform::Window* window = view()->window();
    // The picker is presented from the window's root controller. When the view is in no window,
    // nothing is presented.
    if (auto root = window ? window->rootViewController() : nullptr) root->presentViewController(picker, true);
}

void SettingViewController::restoreThemeBackground() {  // NOLINT(readability-make-member-function-const)
    // Deletes the stored file, then switches the row back to the label right away instead of
    // waiting for the next appearance.
    CustomBackground::remove();
    thumbImageView()->setHidden(true);
    bgLabel()->setHidden(false);
}

void SettingViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                          const platform::ImagePickerMediaInfo& info) {
    std::shared_ptr<platform::Image> image;
    // any_cast on a pointer returns null when the entry holds another type, so a missing or
    // differently typed original image just leaves image empty.
    if (auto found = info.find(platform::kImagePickerControllerOriginalImage); found != info.end()) {
        if (const auto* picked = std::any_cast<std::shared_ptr<platform::Image>>(&found->second)) image = *picked;
    }
    // The picker is dismissed in every case, before the crop controller, if there is one, is
    // pushed.
    picker.dismissViewControllerAnimated(true);
    if (!image) return;
    // The crop controller asks this controller for its mask through customMaskRect and
    // customMaskPath.
    auto crop = std::make_shared<platform::ImageCropViewController>(image, platform::ImageCropMode::Custom);
    crop->setDelegate(sharedSelf());
    crop->setDataSource(sharedSelf());
    if (auto navigation = navigationController()) navigation->pushViewController(crop, true);
}

void SettingViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

platform::Rect SettingViewController::customMaskRect(platform::ImageCropViewController& controller) {
    // The mask rect is derived from the main screen's bounds and the crop controller's view frame.
    return CustomBackground::maskRect(platform::Screen::mainScreen().bounds(), controller.view()->frame());
}

platform::BezierPath SettingViewController::customMaskPath(platform::ImageCropViewController& controller) {
    // The path is built around the mask rect the crop controller currently holds.
    return CustomBackground::maskPath(controller.maskRect());
}

void SettingViewController::didCropImage(platform::ImageCropViewController& controller,
                                         std::shared_ptr<platform::Image> croppedImage, platform::Rect cropRect) {
    platform::DebugConsole::log(
        platform::format("crop image %@", croppedImage ? croppedImage->description() : "(null)"));
    platform::DebugConsole::log(platform::format("crop rect %@", platform::stringFromRect(cropRect)));
    // The thumbnail shows the crop immediately, and is empty if the crop produced no image.
    thumbImageView()->setImage(croppedImage);
    // A failed write leaves the earlier file; the next appearance shows what is really stored.
    if (croppedImage) CustomBackground::store(*croppedImage);
    // The crop controller was pushed on this screen's navigation stack, so popping it returns
    // here.
    if (auto navigation = controller.navigationController()) navigation->popViewControllerAnimated(true);
}

void SettingViewController::didCancelCrop(platform::ImageCropViewController& controller) {
    if (auto navigation = controller.navigationController()) navigation->popViewControllerAnimated(true);
}

// The store address is read from the main bundle's info under RateURL.
void SettingViewController::openRatePage() {
    // Leaves for the store; what comes back is not looked at.
    platform::Application::sharedApplication().openURL(platform::Bundle::main().infoString(kRateAppURLKey));
}

void SettingViewController::showSharePanel() {
    // The panel gets this controller both as its creating delegate and as its share-view delegate,
    // and the latter receives didSelectAtIndex.
    auto panel = UIShareView::initWithDlegate(sharedSelf());
    panel->setShareViewDelegate(sharedSelf());
    panel->show();
}

void SettingViewController::didSelectAtIndex(UIShareView&, long index) {
    // This controller both presents the composer and acts as its delegate, so the result comes
    // back to didFinishWithResult.
    ShareMessageStep::didSelectAtIndex(*this, sharedSelf(), index);
}

void SettingViewController::didFinishWithResult(platform::MessageComposeViewController& controller, int result) {
    ShareMessageStep::didFinishWithResult(controller, result);
}

// Picker callbacks: they last until the screen appears again and reads the store.

void SettingViewController::didSelectSoundName(const std::string& name) {
    platform::NSLog("%s   %@", "-[SettingViewController didSelectSoundName:]", name);
    soundLabel()->setText(name);
}

void SettingViewController::didSelectDuration(std::int64_t seconds) {
    // Also posts the chosen seconds as the value of kTimerIntervalChangedNotification.
    durationLabel()->setText(platform::format("%ld秒", seconds));
    platform::NotificationCenter::defaultCenter().postNotificationName(kTimerIntervalChangedNotification,
                                                                       platform::Value(seconds));
}

void SettingViewController::didSelectTheme(const std::string& name) { themeLabel()->setText(name); }

void SettingViewController::didClickThemeAction(platform::View* sender) {
    auto root = view();
    // For example, tapping the button tagged 12 clears the images on tags 10 to 14, then checks
    // 12. A sender that is not a Button only clears them.
    for (int tag = kFirstThemeButtonTag; tag <= kLastThemeButtonTag; ++tag) {
        if (auto button = std::dynamic_pointer_cast<platform::Button>(root->viewWithTag(tag)))
            button->setImage(nullptr, platform::ControlStateNormal);
    }
    if (auto button = dynamic_cast<platform::Button*>(sender))
        button->setImage(platform::Image::imageNamed("check"), platform::ControlStateNormal);
}
