/*
 * Declares the interval picker on top of SettingPickerViewController. It supplies the title, the
 * eight labels and the row-to-seconds offset kShortestSeconds, and leaves the table, the checkmark
 * and the order of a tap to the base class. durationTableView is only another name for the base
 * class's table.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/DurationSelectViewDelegate.h"
#include "settings/SettingPickerViewController.h"

// The interval picker: 3 to 10 seconds. A tap tells the delegate, stores the interval under
// "timerDuration" at once and closes the picker.
class DurationViewController : public SettingPickerViewController {
public:
    DurationViewController();

    std::string className() const override { return "DurationViewController"; }

    std::weak_ptr<DurationSelectViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<DurationSelectViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::string>& durationArray() const { return durationArray_; }
    std::shared_ptr<platform::TableView> durationTableView() const { return pickerTableView(); }

    static constexpr long kShortestSeconds = 3;

protected:
    std::string pickerTitle() const override { return "选择连接时间间隔"; }
    void fillTables() override;
    const std::vector<std::string>& rowTexts() const override { return durationArray_; }
    long storedRow() const override;
    void tellDelegate(long row) override;
    void didChooseRow(long row) override;

private:
    // Held weakly, so the picker never keeps its delegate alive; once the delegate is gone, a tap
    // still stores and closes the picker but tells no one.
    std::weak_ptr<DurationSelectViewDelegate> delegate_;
    std::vector<std::string> durationArray_;
};
