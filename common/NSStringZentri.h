#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

// Text helpers. A missing text is std::nullopt: isValid answers false for it and the others
// answer a missing result.
using OptionalText = std::optional<std::string>;

bool isValid(const OptionalText& text);
bool isValidPhoneNumber(const OptionalText& text);
// The parsed JSON (top level object or array), or none.
platform::Value JsonValue(const OptionalText& text);
// MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
OptionalText MD5Hash_16(const OptionalText& text);
OptionalText base64Encode(const OptionalText& text);
// First 16 / first 10 UTF-16 units; five units from index 5; else the text itself.
OptionalText minuteString(const OptionalText& text);
OptionalText dayString(const OptionalText& text);
OptionalText monthDayString(const OptionalText& text);
OptionalText cdnCropUrl(const OptionalText& text, long width, long height);
// The level name of a tile value 2..4096, else the value's decimal text.
std::string getLevelNameBy(std::int64_t value);
// Month and day in the Chinese calendar, e.g. "正月初一".
std::string getChineseCalendarWithDate(double secondsSince1970);
// The size a valid text needs in the font within the width, any height; zero otherwise.
platform::Size sizeWithFont(const OptionalText& text, const platform::Font& font, double width);
