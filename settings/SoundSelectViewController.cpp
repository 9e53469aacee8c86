/*
 * Implements the sound picker on SettingPickerViewController. The base drives the table named
 * selectedTableView and calls the hooks here for row texts, the stored row, cell decoration and
 * taps. Row N stands for the string storedFormOfSound gives, so row 9 is stored as alert9. A tap
 * checks the row and previews it, while only the save button writes the choice to the defaults and
 * pops.
 */
#include "settings/SoundSelectViewController.h"

#include "common/CommonNames.h"
#include "common/RZPlayer.h"
#include "common/RZThemeManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"

SoundSelectViewController::SoundSelectViewController() : SettingPickerViewController("selectedTableView") {}

const std::vector<std::string>& SoundSelectViewController::soundNames() {
    // Built once. Its order fixes the stored indices, so reordering it changes which sound an
    // existing setting points to.
    static const std::vector<std::string> names = {
        "无提示音", "提示音1",  "提示音2", "提示音3", "提示音4", "提示音5", "提示音6",
        "晨钟",     "山谷回响", "铁骑",    "归途",    "月下",    "凯旋",    "Good Day",
    };
    return names;
}

std::string SoundSelectViewController::storedFormOfSound(long index) { return platform::format("alert%ld", index); }

void SoundSelectViewController::viewDidLoad() {
    SettingPickerViewController::viewDidLoad();
    makeSaveButton();
}

void SoundSelectViewController::makeSaveButton() {
    std::weak_ptr<SoundSelectViewController> weak =
        std::dynamic_pointer_cast<SoundSelectViewController>(weak_from_this().lock());
    auto save = std::make_shared<platform::BarButtonItem>("保存", platform::BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->doneButtonPressed();
    });
    save->setTintColor(RZThemeManager::shareRZThemeManager().currentThemeColor());
    navigationItem()->setRightBarButtonItem(save);
}

void SoundSelectViewController::fillTables() { soundArray_ = soundNames(); }

// Reads the stored sound through the player, the same way the settings screen's label does.
long SoundSelectViewController::storedRow() const { return static_cast<long>(RZPlayer::alertSoundIndex()); }

void SoundSelectViewController::tellDelegate(long row) {
    if (auto delegate = delegate_.lock()) delegate->didSelectSoundName(storedFormOfSound(row));
}

void SoundSelectViewController::didChooseRow(long row) {
    checkRow(row);
    // Row 0 is no sound, so nothing is previewed for it.
    if (row >= 1) RZPlayer::sharePlayer().demoPlayName(storedFormOfSound(row));
}

void SoundSelectViewController::doneButtonPressed() {
    auto& defaults = platform::UserDefaults::standard();
    // Stores the checked row, so the last tap before save is what counts.
    defaults.setObject(platform::Value(storedFormOfSound(currentSelectedIndex())), kAlertSoundKey);
    defaults.synchronize();
    popAnimated();
}

void SoundSelectViewController::viewWillDisappear(bool animated) {
    SettingPickerViewController::viewWillDisappear(animated);
    RZPlayer::sharePlayer().pause();
}

void SoundSelectViewController::decorateCell(platform::TableViewCell& cell, long row,
                                             const platform::Color& plainTextColor) {
    // Only row 13, Good Day, is drawn in red.
    cell.textLabel()->setTextColor(row == kGoodDayRow ? platform::Color::redColor() : plainTextColor);
}
