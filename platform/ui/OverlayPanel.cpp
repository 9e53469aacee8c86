/*
 * Draws a full-screen translucent backdrop with a rounded box holding a title label and buttons.
 * shownPanels keeps each presented panel alive until it leaves the screen. present lists the panel
 * and hands it to the key window. A button tap runs answerClicked, then
 * dismissWithClickedButtonIndex, which removes the panel and runs answerDismissed. Button targets
 * capture their index, so each insertion rebuilds all of them.
 */
#include "platform/ui/OverlayPanel.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// Function-local static: one list shared by all panels, made on first use.
std::vector<std::shared_ptr<OverlayPanel>>& shownPanels() {
    static std::vector<std::shared_ptr<OverlayPanel>> panels;
    return panels;
}
}  // namespace

OverlayPanel::OverlayPanel() : View(Screen::mainScreen().bounds()) {
    setBackgroundColor(Color::white(0, 0.4f));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97f));
    box_->layer().setCornerRadius(8);
    // Clipping keeps the buttons inside the box's rounded corners.
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = makeLabel(17, true);
    box_->addSubview(titleLabel_);
}

std::shared_ptr<Label> OverlayPanel::makeLabel(double fontSize, bool bold) {
    auto label = std::make_shared<Label>();
    label->setFont(bold ? Font::boldSystemFontOfSize(fontSize) : Font::systemFontOfSize(fontSize));
    label->setTextAlignment(TextAlignment::Center);
    // Zero lines with word wrap lets the title wrap over as many lines as it needs.
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

void OverlayPanel::setTitle(std::optional<std::string> title) {
    title_ = title;
    titleLabel_->setText(std::move(title));
    setNeedsLayout();
}

std::string OverlayPanel::buttonTitleAtIndex(long index) const {
    // An index out of range answers an empty title.
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttonTitles_[static_cast<size_t>(index)];
}

std::shared_ptr<Button> OverlayPanel::buttonAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

// Appends; the answer is the new index, e.g. 2 when two buttons were there.
long OverlayPanel::addButtonWithTitle(const std::string& title) {
    insertButton(buttonTitles_.size(), title);
    return numberOfButtons() - 1;
}

void OverlayPanel::insertButton(size_t position, const std::string& title) {
    // The position is clamped to the end; titles and buttons are inserted at the same index so
    // they stay in step.
    position = std::min(position, buttonTitles_.size());
    auto button = std::make_shared<Button>();
    button->setTitle(title);
    button->setTitleColor(Color::rgba(0, 122.0f / 255.0f, 1));
    button->setBackgroundColor(Color::whiteColor());
    buttonTitles_.insert(buttonTitles_.begin() + static_cast<long>(position), title);
    buttons_.insert(buttons_.begin() + static_cast<long>(position), button);
    box_->addSubview(button);
    rebuildButtonActions();
    setNeedsLayout();
}

void OverlayPanel::rebuildButtonActions() {
    // An insertion before a button shifts its index, so every target is replaced, not only the new
    // one's.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->removeAllTargets();
        long index = static_cast<long>(i);
        buttons_[i]->addTarget([this, index](Control&) { clickButtonAtIndex(index); }, ControlEventTouchUpInside);
    }
}

void OverlayPanel::present() {
    // A second present is a no-op. shared_from_this requires the panel to be held by a shared_ptr;
    // the panel is listed even when there is no key window.
    if (visible_) return;
    auto self = std::static_pointer_cast<OverlayPanel>(shared_from_this());
    visible_ = true;
    shownPanels().push_back(self);
    if (auto window = Application::sharedApplication().keyWindow()) window->showOverlay(self);
    setNeedsLayout();
    layoutIfNeeded();
}

void OverlayPanel::removeFromScreen() {
    auto self = weak_from_this().lock();  // the shown list may hold the last reference
    visible_ = false;
    removeFromSuperview();
    // Removed by identity, so only this panel leaves the list.
    std::erase_if(shownPanels(), [this](const std::shared_ptr<OverlayPanel>& p) { return p.get() == this; });
}

void OverlayPanel::clickButtonAtIndex(long index) {
    if (!visible_) return;
    // Holds the panel alive through answerClicked and the dismissal, which may drop the list's
    // reference; the click is answered before the dismissal.
    auto self = weak_from_this().lock();
    answerClicked(index);
    dismissWithClickedButtonIndex(index, true);
}

void OverlayPanel::dismissWithClickedButtonIndex(long index, bool animated) {
    // The visible_ guard makes a second dismissal a no-op; answerDismissed runs after the panel is
    // off the screen.
    if (!visible_) return;
    auto self = weak_from_this().lock();
    removeFromScreen();
    answerDismissed(index);
}

std::vector<std::shared_ptr<OverlayPanel>> OverlayPanel::visiblePanels() { return shownPanels(); }

void OverlayPanel::removeAllPanelsForTesting() {
    // Iterates a copy because removeFromScreen erases from the shared list.
    auto panels = shownPanels();
    for (auto& panel : panels) panel->removeFromScreen();
}

}  // namespace platform
