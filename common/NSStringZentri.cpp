/*
 * Text helpers that check, cut, hash, encode, measure or name an optional text or a number, mostly
 * handing the work to platform routines. A missing input gives a missing result, except that
 * isValid and isValidPhoneNumber answer false, JsonValue an empty Value and sizeWithFont a zero
 * size. The three date cutters share cut, which leaves texts below a length threshold untouched.
 */
#include "common/NSStringZentri.h"

#include <array>
#include <regex>

#include "platform/crypto/MD5.h"
#include "platform/foundation/ChineseCalendar.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/TextLayout.h"

namespace {

// The tile values are the powers of two from 2 to 4096, each paired with its level name;
// getLevelNameBy scans them in order, so a value not listed, such as 3 or 8192, falls through to
// its decimal text.
const std::array<std::pair<std::int64_t, const char*>, 12> kLevelNames{{
    {2, "学徒"},
    {4, "游侠"},
    {8, "武士"},
    {16, "剑客"},
    {32, "侠客"},
    {64, "豪杰"},
    {128, "宗师"},
    {256, "掌门"},
    {512, "长老"},
    {1024, "盟主"},
    {2048, "尊者"},
    {4096, "传奇"},
}};

// Length is counted in UTF-16 units, not bytes: for a 12-unit text monthDayString returns units 5
// to 9, while a 9-unit text comes back whole.
OptionalText cut(const OptionalText& text, size_t start, size_t length, size_t atLeast) {
    if (!text) return std::nullopt;
    if (platform::utf16Length(*text) < atLeast) return text;
    return platform::utf16Substring(*text, start, length);
}

}  // namespace

// The literal texts "(null)" and "null" count as invalid alongside missing and empty ones, and
// cdnCropUrl and sizeWithFont rely on this check.
bool isValid(const OptionalText& text) { return text && !text->empty() && *text != "(null)" && *text != "null"; }

bool isValidPhoneNumber(const OptionalText& text) {
    if (!text) return false;
    // The static pattern is compiled once, on the first call; regex_match needs the whole text to
    // match, a three-digit prefix starting 13, 15 or 18 and then exactly eight more digits.
    static const std::regex pattern(R"(^((13[0-9])|(15[^4,\D])|(18[0,0-9]))\d{8}$)");
    return std::regex_match(*text, pattern);
}

platform::Value JsonValue(const OptionalText& text) {
    if (!text) return {};
    platform::Value v = platform::Value::fromJson(*text);
    // Scalars such as a bare number or string may parse but are thrown away, so only a top-level
    // object or array is returned.
    return v.isMap() || v.isArray() ? v : platform::Value();
}

OptionalText MD5Hash_16(const OptionalText& text) {
    if (!text) return std::nullopt;
    auto digest = platform::md5Digest(*text);
    // A failed digest gives a missing result rather than an empty string.
    if (!digest) return std::nullopt;
    std::string out;
    // %02X pads each byte to two characters, so a byte 0x0A gives "0A".
    for (auto byte : *digest) out += platform::format("%02X", byte);
    return out;
}

OptionalText base64Encode(const OptionalText& text) {
    if (!text) return std::nullopt;
    return platform::base64Encoded(*text);
}

OptionalText minuteString(const OptionalText& text) { return cut(text, 0, 16, 16); }
OptionalText dayString(const OptionalText& text) { return cut(text, 0, 10, 10); }
OptionalText monthDayString(const OptionalText& text) { return cut(text, 5, 5, 10); }

OptionalText cdnCropUrl(const OptionalText& text, long width, long height) {
    if (!text) return std::nullopt;
    // A present but invalid text such as "null" yields an empty string, unlike a missing text,
    // which stays missing.
    if (!isValid(text)) return std::string();
    // Width 200 and height 100 append "?imageView2/1/w/200/h/100" to the text.
    return platform::format("%@?imageView2/1/w/%ld/h/%ld", *text, width, height);
}

std::string getLevelNameBy(std::int64_t value) {
    for (const auto& [tile, name] : kLevelNames)
        if (tile == value) return name;
    return std::to_string(value);
}

std::string getChineseCalendarWithDate(double secondsSince1970) {
    static const char* months[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                   "七月", "八月", "九月", "十月", "冬月", "腊月"};
    static const char* days[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                 "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                 "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    auto date = platform::chineseMonthDay(secondsSince1970);
    if (!date) return {};
    // The month and day from chineseMonthDay are used as 1-based, so month 1 and day 1 pick the
    // first entry of each table; the two parts are joined with no separator.
    return std::string(months[date->month - 1]) + days[date->day - 1];
}

platform::Size sizeWithFont(const OptionalText& text, const platform::Font& font, double width) {
    if (!isValid(text)) return {0, 0};
    return platform::TextLayout::measure(*text, font, width);
}
