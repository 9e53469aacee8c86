/*
 * Stores a bar button's title or image, style, tint, enabled flag and action; each setter calls
 * changed() to tell the one listening bar, and perform() runs the action only while enabled.
 */
#include "platform/ui/BarButtonItem.h"

namespace platform {

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

void BarButtonItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void BarButtonItem::perform() {
    // A disabled item, or one with no action, ignores the tap without error.
    if (!enabled_ || !action_) return;
    auto action = action_;  // the action may replace the item's action
    action();
}

void BarButtonItem::changed() {
    // With no handler set, changes are simply stored.
    if (changed_) {
        // The handler is copied first, so the handler can replace itself through setChangeHandler
        // while it runs without destroying the function being executed.
        auto handler = changed_;
        handler();
    }
}

}  // namespace platform
