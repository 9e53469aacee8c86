#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/BarButtonItem.h"

namespace platform {

// What the navigation bar shows for one controller: its title, left and right bar buttons,
// and whether the back button is hidden. The bar follows changes at once.
class NavigationItem {
public:
    std::optional<std::string> title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

    // The bar showing the item listens here (also to changes of its bar buttons).
    void setChangeHandler(std::function<void()> handler);

private:
    void changed();
    void watch(const std::shared_ptr<BarButtonItem>& item);

    std::optional<std::string> title_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    bool hidesBackButton_ = false;
    std::function<void()> changed_;
};

}  // namespace platform
