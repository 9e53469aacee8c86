/*
 * Builds the full-screen placeholder: a dark page, a centred label and a rounded close button
 * whose tap dismisses the controller. viewDidDisappear runs onClosed at most once, and only after
 * nothing presents the controller any more.
 */
#include "platform/sdk/AdInterstitialViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace platform {

AdInterstitialViewController::AdInterstitialViewController(std::function<void()> onClosed)
    : onClosed_(std::move(onClosed)) {}

void AdInterstitialViewController::loadView() {
    Rect screen = Screen::mainScreen().bounds();
    auto page = View::make(screen);
    page->setBackgroundColor(Color::white(0.12f));

    auto label = View::make<Label>(Rect(0, screen.height() / 2 - 20, screen.width(), 40));
    label->setText("广告");
    label->setTextColor(Color::white(0.8f));
    label->setFont(Font::boldSystemFontOfSize(24));
    label->setTextAlignment(TextAlignment::Center);
    page->addSubview(label);

    // 60 wide at width minus 70, so the button's right edge sits 10 points inside the screen.
    auto close = View::make<Button>(Rect(screen.width() - 70, 30, 60, 30));
    close->setTitle(std::string(kCloseTitle));
    close->setTitleColor(Color::whiteColor());
    close->setBackgroundColor(Color::white(0, 0.5f));
    close->layer().setCornerRadius(15);
    std::weak_ptr<ViewController> weak = weak_from_this();
    close->addTarget(
        [weak](Control&) {
            // weak_from_this yields a ViewController pointer, so it is cast back. The button does
            // nothing once the controller is gone.
            if (auto self = std::dynamic_pointer_cast<AdInterstitialViewController>(weak.lock())) self->close();
        },
        ControlEventTouchUpInside);
    page->addSubview(close);
    setView(page);
}

void AdInterstitialViewController::close() { dismissViewControllerAnimated(true); }

void AdInterstitialViewController::viewDidDisappear(bool animated) {
    // Gone for good only when nothing presents it any more (not merely covered).
    if (presentingViewController()) return;
    // Moving the callback out before calling it keeps a re-entrant disappearance from running it
    // twice.
    if (auto closed = std::move(onClosed_)) closed();
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly.
    onClosed_ = nullptr;
}

}  // namespace platform
