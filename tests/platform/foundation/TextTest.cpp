#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scanner.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Value.h"
#include "tests/support/ScopedTestEnvironment.h"

using platform::format;

TEST(FormatTest, ConversionsUsedByTheApplicationTexts) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {format("尝试第%ld次连接", 12L), "尝试第12次连接"},
        {format("成功链接  ServerName:%@", std::string("青云一区")), "成功链接  ServerName:青云一区"},
        {format("alert%ld", 0L), "alert0"},
        {format("%lu items", 3UL), "3 items"},
        {format("%d%%", 50), "50%"},
        {format("%s|%@", "a", 7), "a|7"},
        {format("%02X%02X", 0x0a, 255), "0AFF"},
        {format("main_bg_%ld", 12L), "main_bg_12"},
        {format("%@?imageView2/1/w/%ld/h/%ld", "u", 10L, -2L), "u?imageView2/1/w/10/h/-2"},
        {format("missing %@"), "missing %@"},
        {format("%@", std::optional<std::string>()), "(null)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DateFormatterTest, PatternsInTheLocalTimeZoneWithTwelveHourClock) {
    velmora::test::ScopedTestEnvironment environment;  // puts the zone back
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const double t = 1781427600 + 5 * 3600 + 7 * 60 + 9;  // 2026-06-14 22:07:09 in Shanghai
    EXPECT_EQ(platform::DateFormatter("yyyyMMddhhmmss").stringFromDate(t), "20260614100709");
    EXPECT_EQ(platform::DateFormatter("yyyyMMddHHmmss").stringFromDate(t), "20260614220709");
    EXPECT_EQ(platform::DateFormatter("yyyy:MM:dd").stringFromDate(t), "2026:06:14");
    EXPECT_EQ(platform::DateFormatter("MM-dd HH:mm 'at' a").stringFromDate(t), "06-14 22:07 at PM");
    const double midnight = 1781366400;  // 00:00 in Shanghai: 12 on the 12-hour clock
    EXPECT_EQ(platform::DateFormatter("hh:mm").stringFromDate(midnight), "12:00");
}

TEST(ScannerTest, HexReadingStopsAtTheFirstNonDigitAndSaturates) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"0dad51ff", true, 0x0dad51ff},
        {"  0x1F", true, 0x1f},
        {"abcXYZ", true, 0xabc},
        {"123456789", true, 0xFFFFFFFF},
        {"", false, 0},
        {"zz", false, 0},
        {"0x", true, 0},
        {"FFFFFFFF", true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        std::uint32_t v = 0;
        EXPECT_EQ(platform::scanHexInt(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Utf16Test, CountsAndCutsInUtf16UnitsWithoutSplittingCharacters) {
    EXPECT_EQ(platform::utf16Length("abc"), 3u);
    EXPECT_EQ(platform::utf16Length("青云"), 2u);
    EXPECT_EQ(platform::utf16Length("a😀"), 3u);
    EXPECT_EQ(platform::utf16Prefix("2026-06-14 22:07:09", 16), "2026-06-14 22:07");
    EXPECT_EQ(platform::utf16Prefix("a😀b", 2), "a");  // never half a surrogate pair
    EXPECT_EQ(platform::utf16Substring("青云一区二区", 2, 2), "一区");
    EXPECT_TRUE(platform::isValidUtf8("青云"));
    EXPECT_FALSE(platform::isValidUtf8("\xff\xfe"));
    EXPECT_FALSE(platform::isValidUtf8("\xe4\xb8"));  // cut short
}

TEST(ValueTest, JsonRoundTripKeepsKindsAndData) {
    platform::ValueMap m{{"i", 3},
                         {"r", 2.5},
                         {"t", "青"},
                         {"b", true},
                         {"d", platform::Data{0, 255, 7}},
                         {"a", platform::ValueArray{1, "x"}}};
    platform::Value v(m);
    platform::Value back = platform::Value::fromJson(v.toJson());
    EXPECT_EQ(back, v);
    EXPECT_TRUE(platform::Value::fromJson("{bad").isNone());
    EXPECT_EQ(platform::Value::fromJson("[1]")[std::string("k")], platform::Value());
}
