#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform {

// The bar a navigation controller draws at the top of the screen: the status-bar strip, then
// the top item's title in the middle, its left bar button (or a back button) and its right
// bar button, as buttons that the player taps.
class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = Rect(0, 0, 320, kHeight));

    // The item shown, and the one below it (which gives the back button its title). The back
    // button runs `back`.
    void setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> previous,
                  std::function<void()> back);
    std::shared_ptr<NavigationItem> topItem() const { return top_; }

    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    // The buttons shown at each side; none when the side is empty. The left one is the back
    // button when the item has no left item of its own.
    std::shared_ptr<Button> leftButton() const { return leftButton_; }
    std::shared_ptr<Button> rightButton() const { return rightButton_; }
    bool showsBackButton() const { return showsBack_; }

    // What a tap on a side does (the driver's `nav left|right`); false when the side is empty.
    bool tapLeft();
    bool tapRight();

    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);

    // Rebuilds the buttons and the title from the items.
    void refresh();

    void layoutSubviews() override;
    std::string className() const override { return "NavigationBar"; }

    // The bar with the status-bar strip above it.
    static constexpr double kHeight = 64;
    static constexpr double kStatusBarHeight = 20;
    static constexpr const char* kBackTitle = "返回";

private:
    std::shared_ptr<Button> makeButton(const BarButtonItem& item, std::function<void()> action);
    std::shared_ptr<Button> makeBackButton();

    std::shared_ptr<NavigationItem> top_;
    std::shared_ptr<NavigationItem> previous_;
    std::function<void()> back_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> leftButton_;
    std::shared_ptr<Button> rightButton_;
    bool showsBack_ = false;
    std::optional<Color> barTintColor_;
};

}  // namespace platform
