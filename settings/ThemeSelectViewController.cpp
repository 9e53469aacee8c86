/*
 * Implements the theme picker on SettingPickerViewController, driving the table named
 * themeTableView. Rows are the theme names, and each row except the first has an icon. Tapping a
 * row applies the theme at once through the theme manager, checks it and pops, with no save step.
 */
#include "settings/ThemeSelectViewController.h"

#include "common/CommonNames.h"
#include "common/RZThemeManager.h"
#include "common/ThemeNames.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

ThemeSelectViewController::ThemeSelectViewController() : SettingPickerViewController("themeTableView") {}

void ThemeSelectViewController::fillTables() {
    themeArray_ = themeNames();
    // Entry 0 is empty so that image names line up with theme rows. With five themes, rows 1 to 4
    // get theme_icon_1 to theme_icon_4 and row 0 gets none.
    themeImageArray_ = {""};
    for (long index = 1; index < static_cast<long>(themeArray_.size()); ++index)
        themeImageArray_.push_back(platform::format("theme_icon_%ld", index));
}

long ThemeSelectViewController::storedRow() const {
    return static_cast<long>(platform::UserDefaults::standard().integerForKey(kThemeIndexKey));
}

void ThemeSelectViewController::tellDelegate(long row) {
    // Rows outside the name list tell the delegate nothing.
    if (row < 0 || row >= static_cast<long>(themeArray_.size())) return;
    if (auto delegate = delegate_.lock()) delegate->didSelectTheme(themeArray_[static_cast<size_t>(row)]);
}

void ThemeSelectViewController::didChooseRow(long row) {
    RZThemeManager::shareRZThemeManager().setCurrentThemeIndex(row);
    checkRow(row);
    popAnimated();
}

void ThemeSelectViewController::decorateCell(platform::TableViewCell& cell, long row,
                                             const platform::Color& plainTextColor) {
    const auto& colors = RZThemeManager::shareRZThemeManager().colorArray();
    // Only rows below kPlainColouredRow that also have a manager colour get their theme colour.
    // All other rows use the plain text colour.
    const bool themed = row >= 0 && row < kPlainColouredRow && row < static_cast<long>(colors.size());
    cell.textLabel()->setTextColor(themed ? colors[static_cast<size_t>(row)] : plainTextColor);

    const bool hasIcon = row >= 0 && row < static_cast<long>(themeImageArray_.size()) &&
                         !themeImageArray_[static_cast<size_t>(row)].empty();
    auto icon = cell.imageView();
    icon->setContentMode(platform::ContentMode::ScaleAspectFit);
    icon->setImage(hasIcon ? platform::Image::imageNamed(themeImageArray_[static_cast<size_t>(row)]) : nullptr);
}
