/*
 * Holds one controller's bar content and calls one change handler after each setter. Bar button
 * items get a copy of the handler at watch time, so setChangeHandler watches both buttons again to
 * hand them the new one.
 */
#include "platform/ui/NavigationItem.h"

namespace platform {

void NavigationItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_ = std::move(item);
    watch(left_);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_ = std::move(item);
    watch(right_);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
    hidesBackButton_ = hides;
    changed();
}

void NavigationItem::setChangeHandler(std::function<void()> handler) {
    changed_ = std::move(handler);
    watch(left_);
    watch(right_);
}

// A null item is skipped; the lambda captures changed_ as it is now.
void NavigationItem::watch(const std::shared_ptr<BarButtonItem>& item) {
    if (!item) return;
    item->setChangeHandler([handler = changed_] {
        if (handler) handler();
    });
}

void NavigationItem::changed() {
    if (changed_) {
        // Called through a copy so the handler may replace changed_ while it runs.
        auto handler = changed_;
        handler();
    }
}

}  // namespace platform
