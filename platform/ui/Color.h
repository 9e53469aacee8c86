#pragma once

namespace platform {

// A colour in the device RGB space, components 0 to 1, stored as 32-bit floats like the
// platform's colour type.
struct Color {
    float red = 0, green = 0, blue = 0, alpha = 0;

    static Color rgba(float r, float g, float b, float a = 1.0f) { return Color{r, g, b, a}; }
    static Color white(float w, float a = 1.0f) { return Color{w, w, w, a}; }
    static Color blackColor() { return rgba(0, 0, 0); }
    static Color whiteColor() { return rgba(1, 1, 1); }
    static Color clearColor() { return rgba(0, 0, 0, 0); }
    static Color grayColor() { return white(0.5f); }
    static Color lightGrayColor() { return white(2.0f / 3.0f); }
    static Color darkGrayColor() { return white(1.0f / 3.0f); }
    static Color redColor() { return rgba(1, 0, 0); }

    Color withAlpha(float a) const { return Color{red, green, blue, a}; }
    bool operator==(const Color&) const = default;
};

}  // namespace platform
