/*
 * Hands out one shared Screen, made on first call.
 */
#include "platform/ui/Screen.h"

namespace platform {

const Screen& Screen::mainScreen() {
    static const Screen screen;
    return screen;
}

}  // namespace platform
