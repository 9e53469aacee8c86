/*
 * Builds the fixed-layout button panel of a game screen. The factory sets the two enable flags and
 * the delegate before setupSubviews runs, because setupSubviews reads those flags to decide which
 * buttons exist. addButton wires each button with three targets: one dims it when touched, one
 * restores it, and one calls this view's own tap method. Each tap method then forwards through
 * tell to the delegate, which is held weakly; a tap made after the delegate is gone does nothing.
 */
#include "game/TesselControlView.h"

#include "platform/ui/Font.h"

using platform::Button;
using platform::Color;
using platform::Rect;

namespace {

// Move buttons have no title; they are plain grey rectangles with rounded corners.
std::shared_ptr<Button> moveButton(Rect frame) {
    auto button = std::make_shared<Button>(frame, platform::ButtonType::Custom);
    button->setBackgroundColor(Color::grayColor());
    button->layer().setCornerRadius(4);
    return button;
}

// Titled buttons have white bold text and keep the button's default background.
std::shared_ptr<Button> titledButton(Rect frame, const std::string& title) {
    auto button = std::make_shared<Button>(frame, platform::ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(Color::whiteColor());
    button->titleLabel()->setFont(platform::Font::fontWithName("HelveticaNeue-Bold", 14));
    return button;
}

}  // namespace

std::shared_ptr<TesselControlView> TesselControlView::controlViewWithCornerRadius(
    double radius, std::optional<Color> backgroundColor, bool movementButtons, bool exitButton,
    std::weak_ptr<TesselControlViewProtocol> delegate) {
    // The height follows the move-button choice; the width is always kWidth.
    const double height = movementButtons ? kHeightWithMoveButtons : kHeightWithoutMoveButtons;
    auto panel = std::make_shared<TesselControlView>(Rect(0, 0, kWidth, height));
    panel->moveButtonsEnabled_ = movementButtons;
    panel->exitButtonEnabled_ = exitButton;
    // std::nullopt falls back to dark grey, and any given colour is used as it is.
    panel->setBackgroundColor(backgroundColor.value_or(Color::darkGrayColor()));
    panel->layer().setCornerRadius(radius);
    panel->delegate_ = std::move(delegate);
    // This call must come after the flags are set, because it reads them to choose the buttons.
    panel->setupSubviews();
    return panel;
}

TesselControlView::TesselControlView(Rect frame) : View(frame) {}

void TesselControlView::setupSubviews() {
    if (moveButtonsEnabled_) {
        // The four move buttons form a cross: up and down share x 90, and left and right share y
        // 62 on either side.
        addButton(moveButton({90, 6, 50, 60}), &TesselControlView::upButtonTapped);
        addButton(moveButton({90, 74, 50, 60}), &TesselControlView::downButtonTapped);
        addButton(moveButton({20, 62, 60, 50}), &TesselControlView::leftButtonTapped);
        addButton(moveButton({150, 62, 60, 50}), &TesselControlView::rightButtonTapped);
    }
    // RESET is always added at the top-left; EXIT is added at the top-right only when enabled.
    addButton(titledButton({0, 0, 70, 30}, "RESET"), &TesselControlView::resetButtonTapped);
    if (exitButtonEnabled_) addButton(titledButton({160, 0, 70, 30}, "EXIT"), &TesselControlView::exitButtonTapped);
}

// The member-function pointer lets one helper wire every button to its own tap method on this
// view.
void TesselControlView::addButton(const std::shared_ptr<Button>& button, void (TesselControlView::*action)()) {
    // Lights up while touched.
    button->addTarget([](platform::Control& sender) { sender.setAlpha(0.5); },
                      platform::ControlEventTouchDown | platform::ControlEventTouchDragInside);
    // Every way a touch can end or leave the button restores full opacity, so a button is never
    // left dimmed.
    button->addTarget([](platform::Control& sender) { sender.setAlpha(1.0); },
                      platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside |
                          platform::ControlEventTouchDragOutside | platform::ControlEventTouchCancel);
    // This target fires only on a touch that ends inside the button. That is the same event that
    // restores opacity, so a tap both restores the button and runs its action.
    button->addTarget([this, action](platform::Control&) { (this->*action)(); }, platform::ControlEventTouchUpInside);
    addSubview(button);
}

// If the delegate has been released, lock gives null and the tap is dropped without error.
void TesselControlView::tell(void (TesselControlViewProtocol::*call)()) {
    if (auto delegate = delegate_.lock()) (delegate.get()->*call)();
}

// Each tap method only forwards to the protocol method of the same name through tell.
void TesselControlView::upButtonTapped() { tell(&TesselControlViewProtocol::upButtonTapped); }
void TesselControlView::downButtonTapped() { tell(&TesselControlViewProtocol::downButtonTapped); }
void TesselControlView::leftButtonTapped() { tell(&TesselControlViewProtocol::leftButtonTapped); }
void TesselControlView::rightButtonTapped() { tell(&TesselControlViewProtocol::rightButtonTapped); }
void TesselControlView::resetButtonTapped() { tell(&TesselControlViewProtocol::resetButtonTapped); }
void TesselControlView::exitButtonTapped() { tell(&TesselControlViewProtocol::exitButtonTapped); }
