/*
 * Lays out a navigation bar with a centred title label and up to two buttons, all rebuilt by
 * refresh from the top navigation item. setItems installs a change handler on the top item, so
 * edits to its title or bar button items rebuild the bar. The left slot holds the item's own left
 * button, or else a back button when there is a previous item and the top item does not hide it.
 * layoutSubviews places the buttons at the edges of the strip below the status-bar area and keeps
 * the title centred between them.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kSideMargin = 8;
constexpr double kMinimumButtonWidth = 44;
// Buttons and title fill only this bottom strip of the frame; the rest sits above it.
constexpr double kBarHeight = NavigationBar::kHeight - NavigationBar::kStatusBarHeight;
}  // namespace

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    setBackgroundColor(Color::white(0.97f));
    setAutoresizingMask(AutoresizingFlexibleWidth);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setBackgroundColor(Color::clearColor());
    addSubview(titleLabel_);
}

void NavigationBar::setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> previous,
                             std::function<void()> back) {
    // A replaced item stops calling back into this bar, so stale items cannot refresh it.
    if (top_ && top_ != top) top_->setChangeHandler({});
    top_ = std::move(top);
    previous_ = std::move(previous);
    back_ = std::move(back);
    if (top_) {
        // The handler holds the bar weakly, so an item that outlives the bar neither keeps it
        // alive nor refreshes a destroyed bar. The cast is needed because weak_from_this yields a
        // View pointer.
        std::weak_ptr<View> weakSelf = weak_from_this();
        top_->setChangeHandler([weakSelf] {
            if (auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock())) self->refresh();
        });
    }
    refresh();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    if (color) setBackgroundColor(*color);
}

std::shared_ptr<Button> NavigationBar::makeButton(const BarButtonItem& item, std::function<void()> action) {
    auto button = std::make_shared<Button>();
    // An item's own tint wins over the bar's tint. The same colour tints both the image and the
    // title.
    Color tint = item.tintColor().value_or(tintColor());
    if (item.image()) button->setImage(item.image()->tinted(tint));
    if (item.title()) button->setTitle(*item.title());
    button->setTitleColor(tint);
    button->titleLabel()->setFont(item.style() == BarButtonItemStyle::Done ? Font::boldSystemFontOfSize(17)
                                                                           : Font::systemFontOfSize(17));
    button->setEnabled(item.isEnabled());
    // Any touch-up-inside on the button runs the item's action, ignoring which control sent it.
    button->addTarget([action = std::move(action)](Control&) { action(); }, ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<Button> NavigationBar::makeBackButton() {
    // With no previous item, or one without a non-empty title, the back button falls back to
    // kBackTitle.
    std::string title =
        previous_ && previous_->title() && !previous_->title()->empty() ? *previous_->title() : kBackTitle;
    BarButtonItem item("‹ " + title, BarButtonItemStyle::Plain);
    return makeButton(item, [this] {
        if (back_) {
            // A copy is called rather than back_ itself: if going back leads to setItems replacing
            // back_, the copy keeps the running function alive until it returns.
            auto back = back_;
            back();
        }
    });
}

void NavigationBar::refresh() {
    // Old buttons are detached and dropped on every refresh, and fresh ones are built from the
    // current items.
    for (auto* button : {&leftButton_, &rightButton_}) {
        if (*button) (*button)->removeFromSuperview();
        button->reset();
    }
    showsBack_ = false;
    titleLabel_->setText(top_ ? top_->title() : std::nullopt);
    if (top_) {
        // An explicit left item takes the slot, so no back button appears even when there is a
        // previous item.
        if (auto left = top_->leftBarButtonItem()) {
            leftButton_ = makeButton(*left, [left] { left->perform(); });
        } else if (previous_ && !top_->hidesBackButton()) {
            leftButton_ = makeBackButton();
            showsBack_ = true;
        }
        if (auto right = top_->rightBarButtonItem()) {
            rightButton_ = makeButton(*right, [right] { right->perform(); });
        }
    }
    if (leftButton_) addSubview(leftButton_);
    if (rightButton_) addSubview(rightButton_);
    setNeedsLayout();
    // Layout is done at once so the new buttons have frames before anything reads or draws them.
    layoutIfNeeded();
    setNeedsDisplay();
}

bool NavigationBar::tapLeft() {
    // Returns false, and sends nothing, when the slot is empty or its button is disabled.
    if (!leftButton_ || !leftButton_->isEnabled()) return false;
    leftButton_->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

bool NavigationBar::tapRight() {
    if (!rightButton_ || !rightButton_->isEnabled()) return false;
    rightButton_->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

void NavigationBar::layoutSubviews() {
    const double width = bounds().width();
    const double top = bounds().height() - kBarHeight;
    double leftEdge = kSideMargin, rightEdge = width - kSideMargin;
    auto fit = [](const std::shared_ptr<Button>& button) {
        // Each button gets its fitted width plus 10 points of padding, but never less than 44
        // points.
        return std::max(kMinimumButtonWidth, button->sizeThatFits({0, kBarHeight}).width + 10);
    };
    if (leftButton_) {
        double w = fit(leftButton_);
        leftButton_->setFrame(Rect(kSideMargin, top, w, kBarHeight));
        leftEdge = kSideMargin + w;
    }
    if (rightButton_) {
        double w = fit(rightButton_);
        rightButton_->setFrame(Rect(width - kSideMargin - w, top, w, kBarHeight));
        rightEdge = width - kSideMargin - w;
    }
    // The title stays centred on the bar: it gets the width that both sides leave it.
    double side = std::max(leftEdge, width - rightEdge);
    // When the buttons take more than half the width, the title's width is clamped to 0.
    titleLabel_->setFrame(Rect(side, top, std::max(0.0, width - 2 * side), kBarHeight));
}

}  // namespace platform
