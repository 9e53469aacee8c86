/*
 * Runs the shared picker. viewDidLoad sets the title, back button and texts; viewWillAppear reads
 * the stored row into currentSelectedIndex_; and the table callbacks draw one section from
 * rowTexts with a checkmark on that index. Subclasses plug in through the pure hooks. A tap calls
 * tellDelegate, deselects, then calls didChooseRow, where a subclass does its own storing and
 * popping. Each cell keeps the prototype's text colour, so decorateCell always starts from it.
 */
#include "settings/SettingPickerViewController.h"

#include <any>

#include "common/RZThemeManager.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "settings/TableRowInsets.h"

namespace {
constexpr const char* kPrototypeColorKey = "prototypeTextColor";
}  // namespace

SettingPickerViewController::SettingPickerViewController(const std::string& tableOutlet) {
    // Registers tableView_ under that outlet name; the table is held weakly, so pickerTableView
    // may be null, and every use here checks it.
    declareOutlet(tableOutlet, tableView_);
}

void SettingPickerViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    navigationItem()->setTitle(pickerTitle());
    makeBackButton();
    fillTables();
}

void SettingPickerViewController::makeBackButton() {
    std::weak_ptr<SettingPickerViewController> weak =
        std::dynamic_pointer_cast<SettingPickerViewController>(weak_from_this().lock());
    auto back = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("button_back_normal"),
                                                          platform::BarButtonItemStyle::Plain, [weak] {
                                                              if (auto self = weak.lock()) self->onBackAction();
                                                          });
    back->setTintColor(RZThemeManager::shareRZThemeManager().currentThemeColor());
    navigationItem()->setLeftBarButtonItem(back);
}

void SettingPickerViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // Read on every appearance, so a choice stored elsewhere moves the checkmark.
    currentSelectedIndex_ = storedRow();
    // The rows may have been drawn before the choice was read.
    if (auto table = pickerTableView()) table->reloadData();
}

void SettingPickerViewController::onBackAction() { popAnimated(); }

void SettingPickerViewController::popAnimated() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void SettingPickerViewController::checkRow(long row) {
    currentSelectedIndex_ = row;
    if (auto table = pickerTableView()) table->reloadData();
}

// Table

long SettingPickerViewController::numberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(rowTexts().size());
}

std::shared_ptr<platform::TableViewCell> SettingPickerViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        // A missing prototype is logged and a plain cell stands in, so the table still shows its
        // rows.
        platform::NSLog("%@: no \"%@\" prototype", className(), kCellIdentifier);
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
    }
    const platform::Color plainTextColor = prototypeTextColor(*cell);
    const long row = indexPath.row;
    const auto& texts = rowTexts();
    // A row outside the texts keeps whatever text the reused cell already had.
    if (row >= 0 && row < static_cast<long>(texts.size())) cell->textLabel()->setText(texts[static_cast<size_t>(row)]);
    cell->setAccessoryType(row == currentSelectedIndex_ ? platform::TableViewCellAccessoryType::Checkmark
                                                        : platform::TableViewCellAccessoryType::None);
    decorateCell(*cell, row, plainTextColor);
    return cell;
}

std::optional<double> SettingPickerViewController::heightForRowAtIndexPath(platform::TableView&,
                                                                           const platform::IndexPath&) {
    return kRowHeight;
}

void SettingPickerViewController::willDisplayCell(platform::TableView& tableView, platform::TableViewCell& cell,
                                                  const platform::IndexPath&) {
    zeroRowInsets(tableView, cell);
}

void SettingPickerViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                          const platform::IndexPath& indexPath) {
    // The delegate hears of the tap first, while the store still holds the old choice; the
    // subclass's own part, such as storing and popping, comes last.
    tellDelegate(indexPath.row);
    tableView.deselectRowAtIndexPath(indexPath, true);
    didChooseRow(indexPath.row);
}

platform::Color SettingPickerViewController::prototypeTextColor(platform::TableViewCell& cell) {
    // A cell fresh from the prototype still has the prototype's colour: remember it with the cell
    // before any row paints it.
    const std::any remembered = cell.associatedValue(kPrototypeColorKey);
    // Example: a prototype with grey text is remembered as grey on first use; if decorateCell
    // paints row 2 red and the cell is reused for row 5, grey is returned, not red.
    if (const auto* color = std::any_cast<platform::Color>(&remembered)) return *color;
    const platform::Color color = cell.textLabel()->textColor();
    cell.setAssociatedValue(kPrototypeColorKey, color);
    return color;
}
