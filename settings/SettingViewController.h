#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActionSheetDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "settings/DurationSelectViewDelegate.h"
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
                              public platform::ActionSheetDelegate {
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

    // The custom-background sheet.
    void clickedButtonAtIndex(platform::ActionSheet& actionSheet, long buttonIndex) override;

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
    void colorLabels();
    void makeBackButton();
    void showBackgroundRow();
    template <typename Picker>
    void pushPicker(const std::string& identifier);
    void showCustomBackgroundSheet();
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
