/*
 * Lays out a custom button with its image centred above its title, keeping the pair vertically
 * centred as one block after the base class has sized both.
 */
#include "settings/UIVerticalButton.h"

#include "platform/ui/Font.h"

using platform::Rect;

UIVerticalButton::UIVerticalButton(Rect frame) : platform::Button(frame, platform::ButtonType::Custom) {
    setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    titleLabel()->setFont(platform::Font::systemFontOfSize(14));
}

std::shared_ptr<UIVerticalButton> UIVerticalButton::buttonWithFrame(Rect frame, platform::Control::Action action,
                                                                    const std::string& title, double cornerRadius) {
    // Created with an empty frame and then given the real one, so the constructor's colour and
    // font are already applied; an empty action adds no target.
    auto button = std::make_shared<UIVerticalButton>();
    button->setFrame(frame);
    button->setTitle(title, platform::ControlStateNormal);
    if (action) button->addTarget(std::move(action), platform::ControlEventTouchUpInside);
    button->layer().setCornerRadius(cornerRadius);
    return button;
}

void UIVerticalButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    auto image = imageView();
    auto title = titleLabel();
    const double ih = image->frame().height(), th = title->frame().height();
    // May be negative when the button is too low: the image then starts above the top edge.
    const double gap = (h - ih - th - kImageTitleSpacing) / 2;
    image->setCenter({w / 2, gap + ih / 2});
    // The title spans the full width, so centred alignment places it under the image's centre.
    title->setFrame({0, gap + ih + kImageTitleSpacing, w, th});
    title->setTextAlignment(platform::TextAlignment::Center);
}
