/*
 * Fills the picker's eight labels and converts between row and seconds with kShortestSeconds: row
 * 4 means 7 seconds both when it is stored and when it is reported.
 */
#include "settings/DurationViewController.h"

#include "common/CommonNames.h"
#include "platform/foundation/UserDefaults.h"

DurationViewController::DurationViewController() : SettingPickerViewController("durationTableView") {}

void DurationViewController::fillTables() {
    durationArray_ = {"3秒", "4秒", "5秒", "6秒", "7秒", "8秒", "9秒", "10秒"};
}

long DurationViewController::storedRow() const {
    const auto seconds = platform::UserDefaults::standard().integerForKey(kTimerDurationKey);
    // Any stored value below 3 checks the first row; a value above 10 gives a row past the table,
    // which checks no row.
    return seconds < kShortestSeconds ? 0 : static_cast<long>(seconds - kShortestSeconds);
}

void DurationViewController::tellDelegate(long row) {
    if (auto delegate = delegate_.lock()) delegate->didSelectDuration(row + kShortestSeconds);
}

void DurationViewController::didChooseRow(long row) {
    checkRow(row);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger(row + kShortestSeconds, kTimerDurationKey);
    defaults.synchronize();
    popAnimated();
}
