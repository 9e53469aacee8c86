#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"

// A button that shows its image above its title, the two centred together as one block.
class UIVerticalButton : public platform::Button {
public:
    explicit UIVerticalButton(platform::Rect frame = {});

    // A custom button with the title for the normal state; the action runs on touch-up-inside
    // when one is given.
    static std::shared_ptr<UIVerticalButton> buttonWithFrame(platform::Rect frame, platform::Control::Action action,
                                                             const std::string& title, double cornerRadius);

    void layoutSubviews() override;
    std::string className() const override { return "UIVerticalButton"; }

    static constexpr double kImageTitleSpacing = 5;
};
