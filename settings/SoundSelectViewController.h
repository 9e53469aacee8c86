#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/SettingPickerViewController.h"
#include "settings/SoundSelectViewDelegate.h"

// The sound picker: no sound, six tones, six tunes and "Good Day". A tap previews the sound
// through the shared player; only "保存" stores the choice under "alertSound". Leaving pauses
// the player, whatever it plays.
class SoundSelectViewController : public SettingPickerViewController {
public:
    SoundSelectViewController();

    std::string className() const override { return "SoundSelectViewController"; }
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void doneButtonPressed();

    std::weak_ptr<SoundSelectViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SoundSelectViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::string>& soundArray() const { return soundArray_; }
    std::shared_ptr<platform::TableView> selectedTableView() const { return pickerTableView(); }

    // The fourteen row texts; row N is the sound stored as "alert%ld" filled with N.
    static const std::vector<std::string>& soundNames();
    static std::string storedFormOfSound(long index);

    static constexpr long kGoodDayRow = 13;

protected:
    std::string pickerTitle() const override { return "选择开服提示音"; }
    void fillTables() override;
    const std::vector<std::string>& rowTexts() const override { return soundArray_; }
    long storedRow() const override;
    void tellDelegate(long row) override;
    void didChooseRow(long row) override;
    void decorateCell(platform::TableViewCell& cell, long row, const platform::Color& plainTextColor) override;

private:
    void makeSaveButton();

    std::weak_ptr<SoundSelectViewDelegate> delegate_;
    std::vector<std::string> soundArray_;
};
