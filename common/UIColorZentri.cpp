/*
 * Reads colours written as hexadecimal text and names two fixed colours built from it.
 */
#include "common/UIColorZentri.h"

#include <cstdint>
#include <string>

#include "platform/foundation/Scanner.h"

platform::Color colorWithHex(std::string_view hex, float alpha) {
    std::string text;
    for (char c : hex)
        if (c != '#') text += c;
    // Each digit is doubled, so "f0a" becomes "ff00aa" and then "ff00aaff"; text of other lengths
    // is scanned as it is.
    if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
    if (text.size() == 6) text += "ff";
    std::uint32_t value = 0;
    // Unreadable text leaves 0, which gives black with the given alpha.
    if (!platform::scanHexInt(text, &value)) value = 0;
    auto component = [value](int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; };
    return platform::Color::rgba(component(24), component(16), component(8), alpha);
}

platform::Color colorWithHex(std::string_view hex) { return colorWithHex(hex, 1.0f); }

platform::Color zentriGreen() { return colorWithHex("0dad51"); }

platform::Color zentriGray() { return colorWithHex("d0d0d0"); }
