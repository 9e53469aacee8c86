#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/MessageComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "settings/DurationSelectViewDelegate.h"
#include "settings/ShareViewDelegate.h"
#include "settings/SoundSelectViewDelegate.h"
#include "settings/ThemeSelectViewDelegate.h"

// The settings screen: a static table of the alert sound, the probe interval, the theme and
// the custom background, then the rate and share rows. Every label is read anew from the user
// defaults and the documents folder each time the screen appears; the rows lead to the
// pickers, the background sheet, the store page and the share panel.
class SettingViewController : public platform::ViewController,
                              public platform::TableViewDelegate,
                              public SoundSelectViewDelegate,
                              public DurationSelectViewDelegate,
                              public ThemeSelectViewDelegate,
                              public platform::ActionSheetDelegate,
                              public platform::ImagePickerControllerDelegate,
                              public platform::ImageCropViewControllerDataSource,
                              public platform::ImageCropViewControllerDelegate,
                              public ShareViewDelegate,
                              public platform::MessageComposeViewControllerDelegate {
public:
    SettingViewController();

    std::string className() const override { return "SettingViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onBackAction();

    // Table.
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void willDisplayCell(platform::TableView& tableView, platform::TableViewCell& cell,
                         const platform::IndexPath& indexPath) override;

    // Pickers.
    void didSelectSoundName(const std::string& name) override;
    void didSelectDuration(std::int64_t seconds) override;
    void didSelectTheme(const std::string& name) override;

    // The custom-background sheet and its picker and crop steps.
    void clickedButtonAtIndex(platform::ActionSheet& actionSheet, long buttonIndex) override;
    void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                       const platform::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    platform::Rect customMaskRect(platform::ImageCropViewController& controller) override;
    platform::BezierPath customMaskPath(platform::ImageCropViewController& controller) override;
    void didCropImage(platform::ImageCropViewController& controller, std::shared_ptr<platform::Image> croppedImage,
                      platform::Rect cropRect) override;
    void didCancelCrop(platform::ImageCropViewController& controller) override;

    // The share panel's text-message target.
    void didSelectAtIndex(UIShareView& shareView, long index) override;
    void didFinishWithResult(platform::MessageComposeViewController& controller, int result) override;

    // Clears the check of the buttons tagged 10 to 14 and checks the sender.
    void didClickThemeAction(platform::View* sender);

    // The label texts, by the rules the pickers store with.
    static std::string soundLabelText();
    static std::string durationLabelText();
    std::string themeLabelText() const;

    std::shared_ptr<platform::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::Label> soundLabel() const { return soundLabel_.lock(); }
    std::shared_ptr<platform::Label> durationLabel() const { return durationLabel_.lock(); }
    std::shared_ptr<platform::Label> themeLabel() const { return themeLabel_.lock(); }
    std::shared_ptr<platform::Label> bgLabel() const { return bgLabel_.lock(); }
    std::shared_ptr<platform::ImageView> thumbImageView() const { return thumbImageView_.lock(); }
    const std::vector<std::string>& themeArray() const { return themeArray_; }

    static constexpr const char* kCustomBackgroundSheetTitle = "自定义背景图片";

private:
    std::shared_ptr<SettingViewController> sharedSelf();
    void colorLabels() const;
    void makeBackButton();
    void showBackgroundRow();
    template <typename Picker>
    void pushPicker(const std::string& identifier);
    void showCustomBackgroundSheet();
    void presentImagePicker(platform::ImagePickerControllerSourceType sourceType);
    void takePhoto();
    void restoreThemeBackground();
    void openRatePage();
    // The share row.
    void showSharePanel();

    std::weak_ptr<platform::TableView> tableView_;
    std::weak_ptr<platform::Label> soundLabel_;
    std::weak_ptr<platform::Label> durationLabel_;
    std::weak_ptr<platform::Label> themeLabel_;
    std::weak_ptr<platform::Label> bgLabel_;
    std::weak_ptr<platform::ImageView> thumbImageView_;
    std::vector<std::string> themeArray_;
};
