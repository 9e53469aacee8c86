/*
 * Builds a bar view with an optional bold, centred title and text buttons at its two ends. Each
 * end button is made by makeButton, added as a subview and kept in left_ or right_, so setting an
 * end again first takes its earlier button off the bar.
 */
#include "platform/ui/ToolBar.h"

#include "platform/ui/Font.h"

namespace platform {

ToolBar::ToolBar(Rect frame, const std::optional<std::string>& title) : View(frame) {
    setBackgroundColor(Color::white(0.97f));
    setAutoresizingMask(AutoresizingFlexibleWidth);
    if (title) {
        // The title fills the width left between the two button slots; e.g. a bar 320 wide gives a
        // label 192 wide at x 64.
        title_ = View::make<Label>(Rect(kButtonWidth, 0, frame.width() - 2 * kButtonWidth, frame.height()));
        title_->setText(title);
        title_->setFont(Font::boldSystemFontOfSize(17));
        title_->setTextAlignment(TextAlignment::Center);
        addSubview(title_);
    }
}

std::shared_ptr<Button> ToolBar::makeButton(Rect frame, const std::string& title, std::function<void()> action) {
    auto button = View::make<Button>(frame);
    button->setTitle(title);
    button->setTitleColor(tintColor());
    // The action is moved into the target closure, which ignores the control it is handed.
    button->addTarget([action = std::move(action)](Control&) { action(); }, ControlEventTouchUpInside);
    addSubview(button);
    return button;
}

std::shared_ptr<Button> ToolBar::setLeftButton(const std::string& title, std::function<void()> action) {
    if (left_) left_->removeFromSuperview();
    left_ = makeButton(Rect(0, 0, kButtonWidth, bounds().height()), title, std::move(action));
    return left_;
}

std::shared_ptr<Button> ToolBar::setRightButton(const std::string& title, std::function<void()> action) {
    if (right_) right_->removeFromSuperview();
    right_ =
        makeButton(Rect(bounds().width() - kButtonWidth, 0, kButtonWidth, bounds().height()), title, std::move(action));
    return right_;
}

}  // namespace platform
