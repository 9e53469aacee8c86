#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/SettingPickerViewController.h"
#include "settings/ThemeSelectViewDelegate.h"

// The theme picker: the default and the twelve sect themes, each row in its theme's colour
// with its icon. A tap changes the theme through the theme service and closes the picker.
class ThemeSelectViewController : public SettingPickerViewController {
public:
    ThemeSelectViewController();

    std::string className() const override { return "ThemeSelectViewController"; }

    std::weak_ptr<ThemeSelectViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ThemeSelectViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::string>& themeArray() const { return themeArray_; }
    const std::vector<std::string>& themeImageArray() const { return themeImageArray_; }
    std::shared_ptr<platform::TableView> themeTableView() const { return pickerTableView(); }

    // The last theme's row keeps the prototype's text colour.
    static constexpr long kPlainColouredRow = 12;

protected:
    std::string pickerTitle() const override { return "选择门派主题"; }
    void fillTables() override;
    const std::vector<std::string>& rowTexts() const override { return themeArray_; }
    long storedRow() const override;
    void tellDelegate(long row) override;
    void didChooseRow(long row) override;
    void decorateCell(platform::TableViewCell& cell, long row, const platform::Color& plainTextColor) override;

private:
    std::weak_ptr<ThemeSelectViewDelegate> delegate_;
    std::vector<std::string> themeArray_;
    std::vector<std::string> themeImageArray_;
};
