#pragma once

#include <optional>

struct SDL_Window;

namespace platform {

// The socket of the display server behind an SDL window, so the run loop can sleep until
// events arrive. Kept apart because the X11 headers define names (None, Status, Bool) that
// clash with ours.
class DisplayConnection {
public:
    // None when the window does not run on X11.
    static std::optional<int> fileDescriptor(SDL_Window* window);
};

}  // namespace platform
