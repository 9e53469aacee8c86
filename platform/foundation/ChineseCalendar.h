#pragma once

#include <optional>

namespace platform {

// A day of the Chinese calendar: month 1 to 12 (a leap month counts as the month it follows) and
// day 1 to 30.
struct ChineseMonthDay {
    int month = 0;
    int day = 0;
};

// The Chinese-calendar month and day of a moment, in the device's time zone. None when ICU
// cannot be loaded or cannot say.
std::optional<ChineseMonthDay> chineseMonthDay(double secondsSince1970);

}  // namespace platform
