#pragma once

#include <string_view>

#include "platform/ui/Color.h"

// Colour helpers: colours written as hexadecimal text.

// "#" removed anywhere, RGB widened to RRGGBB, RRGGBB read as RRGGBBff; red, green and blue
// from bits 31-24, 23-16 and 15-8 of the number; the alpha is always the argument. A text
// with no readable number gives black.
platform::Color colorWithHex(std::string_view hex, float alpha);
platform::Color colorWithHex(std::string_view hex);

platform::Color zentriGreen();
platform::Color zentriGray();
