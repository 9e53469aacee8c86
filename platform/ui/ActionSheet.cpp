/*
 * Builds an action sheet on the shared overlay panel, keeping its buttons in the order
 * destructive, others, then cancel, and lays them out as a column anchored to the bottom of the
 * bounds. Button presses and dismissals come back through answerClicked and answerDismissed, which
 * hand the index to the delegate if it still exists.
 */
#include "platform/ui/ActionSheet.h"

namespace platform {

namespace {
constexpr double kMargin = 8;
constexpr double kButtonHeight = 44;
constexpr double kTitleHeight = 44;
}  // namespace

ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : delegate_(std::move(delegate)) {
    setTitle(std::move(title));
    titleLabel()->setFont(Font::systemFontOfSize(13));
    titleLabel()->setTextColor(Color::grayColor());
    if (destructiveButtonTitle) {
        destructiveIndex_ = OverlayPanel::addButtonWithTitle(*destructiveButtonTitle);
        buttonAtIndex(destructiveIndex_)->setTitleColor(Color::redColor());
    }
    for (const auto& other : otherButtonTitles) OverlayPanel::addButtonWithTitle(other);
    if (cancelButtonTitle) setCancelButtonIndex(OverlayPanel::addButtonWithTitle(*cancelButtonTitle));
}

long ActionSheet::addButtonWithTitle(const std::string& title) {
    // With no cancel button (index below zero) the button is simply appended. Otherwise it takes
    // the cancel button's slot and pushes it down one: with cancel at 2, the new button gets 2 and
    // cancel becomes 3.
    if (cancelButtonIndex() < 0) return OverlayPanel::addButtonWithTitle(title);
    long index = cancelButtonIndex();
    insertButton(static_cast<size_t>(index), title);
    setCancelButtonIndex(index + 1);
    return index;
}

void ActionSheet::showInView(View* view) { present(); }

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
    std::vector<std::shared_ptr<ActionSheet>> sheets;
    for (auto& panel : visiblePanels()) {
        if (auto sheet = std::dynamic_pointer_cast<ActionSheet>(panel)) sheets.push_back(sheet);
    }
    return sheets;
}

void ActionSheet::answerClicked(long index) {
    // Once the delegate is gone the lock fails and the press is dropped.
    if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
}

void ActionSheet::answerDismissed(long index) {
    if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, index);
}

void ActionSheet::layoutSubviews() {
    Rect b = bounds();
    const double width = b.width() - 2 * kMargin;
    bool titled = title() && !title()->empty();
    // The title band is 44 high only for a non-empty title, so an untitled sheet starts its
    // buttons at 0.
    double y = titled ? kTitleHeight : 0;
    titleLabel()->setFrame(Rect(0, 0, width, y));
    const auto& all = buttons();
    for (long i = 0; i < static_cast<long>(all.size()); ++i) {
        // The cancel button stands apart at the bottom.
        if (i == cancelButtonIndex()) y += kMargin;
        all[static_cast<size_t>(i)]->setFrame(Rect(0, y + 0.5, width, kButtonHeight));
        y += kButtonHeight + 0.5;
    }
    // Example: titled, two buttons then cancel gives y = 44, 88.5, 133, then 141 after the gap,
    // then 185.5, so the box is 185.5 high and its bottom edge sits 8 above the bounds' bottom.
    box()->setFrame(Rect(kMargin, b.height() - kMargin - y, width, y));
}

}  // namespace platform
