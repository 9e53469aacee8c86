#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace platform {

enum class BarButtonItemStyle { Plain, Bordered, Done };

// A button of a navigation bar: a title or an image, a style (Done draws the title bold), an
// optional tint and the action it runs when tapped. The bar that shows it follows changes.
class BarButtonItem {
public:
    using Action = std::function<void()>;

    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {});
    BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action = {});

    std::optional<std::string> title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    void setAction(Action action) { action_ = std::move(action); }

    // What a tap does: runs the action when enabled.
    void perform();

    // The bar showing the item listens here.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void changed();

    std::optional<std::string> title_;
    std::shared_ptr<Image> image_;
    BarButtonItemStyle style_;
    std::optional<Color> tintColor_;
    bool enabled_ = true;
    Action action_;
    std::function<void()> changed_;
};

}  // namespace platform
