#pragma once

#include <functional>
#include <memory>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

// The back button of the game's screens: the picture "button_back_normal", plain, tinted black.
std::shared_ptr<platform::BarButtonItem> blackBackButtonItem(std::function<void()> action);

// Puts that button on the left of the screen's navigation item; a tap sends the screen
// onBackAction() while it still exists.
template <typename Screen>
void setBlackBackButton(Screen& screen) {
    std::weak_ptr<Screen> weak = std::dynamic_pointer_cast<Screen>(screen.weak_from_this().lock());
    screen.navigationItem()->setLeftBarButtonItem(blackBackButtonItem([weak] {
        if (auto self = weak.lock()) self->onBackAction();
    }));
}
