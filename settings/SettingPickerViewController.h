#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// What the three settings pickers share: a one-section table of fixed texts, 50 points a row,
// a checkmark on the current choice (read from the store on every appearance), a back button
// in the theme colour that pops without storing, and a tap that tells the delegate and
// deselects before the picker does its own part.
class SettingPickerViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate {
public:
    // `tableOutlet` names the scene's table view.
    explicit SettingPickerViewController(const std::string& tableOutlet);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onBackAction();

    long currentSelectedIndex() const { return currentSelectedIndex_; }
    void setCurrentSelectedIndex(long index) { currentSelectedIndex_ = index; }

    // Table.
    long numberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(platform::TableView& tableView,
                                                  const platform::IndexPath& indexPath) override;
    void willDisplayCell(platform::TableView& tableView, platform::TableViewCell& cell,
                         const platform::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    static constexpr double kRowHeight = 50;
    static constexpr const char* kCellIdentifier = "UITableViewCell";

protected:
    virtual std::string pickerTitle() const = 0;
    // The row texts, filled once the view has loaded.
    virtual void fillTables() = 0;
    virtual const std::vector<std::string>& rowTexts() const = 0;
    // The row of the stored choice; a value outside the table marks no row.
    virtual long storedRow() const = 0;
    virtual void tellDelegate(long row) = 0;
    // The picker's own part of a tap, after the delegate heard of it and the row was deselected.
    virtual void didChooseRow(long row) = 0;
    // Colours and pictures of one row; runs on new and reused cells alike. `plainTextColor` is the
    // text colour of the scene's prototype cell.
    virtual void decorateCell(platform::TableViewCell& /*cell*/, long /*row*/,
                              const platform::Color& /*plainTextColor*/) {}

    std::shared_ptr<platform::TableView> pickerTableView() const { return tableView_.lock(); }
    // The checkmark moves to the row and the table is redrawn.
    void checkRow(long row);
    void popAnimated();

private:
    void makeBackButton();
    // The text colour the scene's prototype cell gives, also for a cell that was reused.
    static platform::Color prototypeTextColor(platform::TableViewCell& cell);

    std::weak_ptr<platform::TableView> tableView_;
    long currentSelectedIndex_ = 0;
};
