/*
 * Builds a centred alert on the overlay panel, with a title label, a message label and buttons.
 * The cancel button is added first so it gets index 0. Layout stacks the non-empty labels, then
 * puts exactly two buttons side by side and any other count in a column, and centres the box
 * vertically. Presses and dismissals go to the delegate only while it still exists.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
}  // namespace

AlertView::AlertView(std::optional<std::string> title, std::optional<std::string> message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                     const std::vector<std::string>& otherButtonTitles)
    : delegate_(std::move(delegate)) {
    messageLabel_ = makeLabel(13, false);
    box()->addSubview(messageLabel_);
    setTitle(std::move(title));
    setMessage(std::move(message));
    if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(*cancelButtonTitle));
    for (const auto& other : otherButtonTitles) addButtonWithTitle(other);
}

void AlertView::setMessage(std::optional<std::string> message) {
    message_ = message;
    messageLabel_->setText(std::move(message));
    setNeedsLayout();
}

void AlertView::show() { present(); }

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    std::vector<std::shared_ptr<AlertView>> alerts;
    for (auto& panel : visiblePanels()) {
        if (auto alert = std::dynamic_pointer_cast<AlertView>(panel)) alerts.push_back(alert);
    }
    return alerts;
}

void AlertView::answerClicked(long index) {
    if (auto d = delegate_.lock()) d->clickedButtonAtIndex(*this, index);
}

void AlertView::answerDismissed(long index) {
    if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(*this, index);
}

void AlertView::layoutSubviews() {
    const double inner = kWidth - 2 * kPadding;
    double y = kPadding;
    // An empty or absent text gets zero height and no 6-point gap, so a missing title does not
    // leave a blank band.
    for (const auto& label : {titleLabel(), messageLabel_}) {
        bool empty = !label->text() || label->text()->empty();
        double h = empty ? 0 : label->sizeThatFits({inner, 0}).height;
        label->setFrame(Rect(kPadding, y, inner, h));
        y += h + (empty ? 0 : 6);
    }
    // Example: title 20 high and message 30 high give y = 16, then 42, then 78, then 88 here; two
    // buttons then bring it to 132.5.
    y += kPadding - 6;
    const auto& all = buttons();
    // Two buttons share one row; more are stacked.
    if (all.size() == 2) {
        // Each half is 134.75 wide and the second starts at 135.25, leaving a half-point seam
        // between them; the extra 0.5 in y leaves a half-point line above each row.
        all[0]->setFrame(Rect(0, y + 0.5, kWidth / 2 - 0.25, kButtonHeight));
        all[1]->setFrame(Rect(kWidth / 2 + 0.25, y + 0.5, kWidth / 2 - 0.25, kButtonHeight));
        y += kButtonHeight + 0.5;
    } else {
        for (const auto& button : all) {
            button->setFrame(Rect(0, y + 0.5, kWidth, kButtonHeight));
            y += kButtonHeight + 0.5;
        }
    }
    Rect b = bounds();
    // Centred on both axes, but the top is clamped to 0 when the alert is taller than the bounds.
    box()->setFrame(Rect((b.width() - kWidth) / 2, std::max(0.0, (b.height() - y) / 2), kWidth, y));
}

}  // namespace platform
