/*
 * Builds the back button every leaderboard screen uses: the "button_back_normal" picture as a
 * plain bar item, tinted black, that runs the given action when tapped.
 */
#include "leaderboard/BackBarButton.h"

#include "platform/ui/Image.h"

std::shared_ptr<platform::BarButtonItem> blackBackButtonItem(std::function<void()> action) {
    auto item = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("button_back_normal"),
                                                          platform::BarButtonItemStyle::Plain, std::move(action));
    item->setTintColor(platform::Color::blackColor());
    return item;
}
