#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/CairoTypes.h"

namespace platform {

class Window;

// The strip at the top of the screen with the time and the battery, drawn over the window in
// the style the front screen asks for: dark text, or light text on dark screens.
class StatusBar {
public:
    static constexpr double kHeight = 20;

    // The front controller's choice, or that of the child it names for it
    // (childViewControllerForStatusBarStyle: the top one of a navigation stack whose bar is
    // hidden); the application's when the window has no controller. While a presented screen
    // slides up, the screen behind it is the front one.
    static StatusBarStyle styleFor(const Window& window);
    static void draw(cairo_t* cr, const Window& window, double width, double wallNow);
    static void draw(cairo_t* cr, StatusBarStyle style, double width, double wallNow);
};

}  // namespace platform
