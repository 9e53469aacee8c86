#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

// A bar across a screen: an optional title in the middle and text buttons at the left and
// right ends. The screens the platform shows itself (picker, crop, composer) use it.
class ToolBar : public View {
public:
    explicit ToolBar(Rect frame, const std::optional<std::string>& title = std::nullopt);

    // A button at one end; the action runs on touch-up-inside.
    std::shared_ptr<Button> setLeftButton(const std::string& title, std::function<void()> action);
    std::shared_ptr<Button> setRightButton(const std::string& title, std::function<void()> action);

    std::shared_ptr<Button> leftButton() const { return left_; }
    std::shared_ptr<Button> rightButton() const { return right_; }
    std::shared_ptr<Label> titleLabel() const { return title_; }

    std::string className() const override { return "ToolBar"; }

    static constexpr double kButtonWidth = 64;

private:
    std::shared_ptr<Button> makeButton(Rect frame, const std::string& title, std::function<void()> action);

    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> left_;
    std::shared_ptr<Button> right_;
};

}  // namespace platform
