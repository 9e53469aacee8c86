#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

// The device's screen: 320 x 568 points, drawn at 2 pixels per point.
class Screen {
public:
    static const Screen& mainScreen();

    Rect bounds() const { return Rect(0, 0, 320, 568); }
    double scale() const { return 2.0; }

private:
    Screen() = default;
};

}  // namespace platform
