/*
 * Checks the foundation text helpers against fixed expected strings: printf-style formatting with
 * the %@ conversion, DateFormatter patterns under a forced time zone, hex scanning, UTF-16
 * counting and cutting, UTF-8 validation and decoding, trimming, ASCII lowercasing, base64 and
 * JSON round trips of Value. Most tests are tables of cases run in a loop, and each failure is
 * streamed with its input so the failing row is named. Only the date test changes process state,
 * and the scoped environment object created before it sets TZ puts that state back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scanner.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Value.h"
#include "tests/support/ScopedTestEnvironment.h"

using platform::format;

// %@ accepts any argument (a std::string, a C string or an int) and prints it as text. A %@ with
// no argument is left as written, and an empty optional prints as (null). %% gives one percent
// sign, and %02X pads to two upper-case hex digits, so 0x0a becomes 0A and 255 becomes FF.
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
    // Each result is computed while the table is built, so the loop only compares.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DateFormatterTest, PatternsInTheLocalTimeZoneWithTwelveHourClock) {
    velmora::test::ScopedTestEnvironment environment;  // puts the zone back
    setenv("TZ", "Asia/Shanghai", 1);
    // tzset makes the C library reread TZ. Without it, the formatter could still use the zone
    // loaded earlier in the process.
    tzset();
    // The base plus 5 h 7 min 9 s lands at 22:07:09 local time. So hh gives 10 where HH gives 22,
    // a gives PM, and the quoted 'at' is copied literally.
    const double t = 1781427600 + 5 * 3600 + 7 * 60 + 9;  // 2026-06-14 22:07:09 in Shanghai
    EXPECT_EQ(platform::DateFormatter("yyyyMMddhhmmss").stringFromDate(t), "20260614100709");
    EXPECT_EQ(platform::DateFormatter("yyyyMMddHHmmss").stringFromDate(t), "20260614220709");
    EXPECT_EQ(platform::DateFormatter("yyyy:MM:dd").stringFromDate(t), "2026:06:14");
    EXPECT_EQ(platform::DateFormatter("MM-dd HH:mm 'at' a").stringFromDate(t), "06-14 22:07 at PM");
    const double midnight = 1781366400;  // 00:00 in Shanghai: 12 on the 12-hour clock
    EXPECT_EQ(platform::DateFormatter("hh:mm").stringFromDate(midnight), "12:00");
}

// Leading blanks and a 0x prefix are skipped, and reading stops at the first non-hex character, so
// abcXYZ gives 0xabc. The nine digits of 123456789 overflow 32 bits and clamp to 0xFFFFFFFF. Only
// input with no hex digit at all, empty or zz, reports false, while 0x alone succeeds with 0.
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
        // On failure the table's value is not compared, so what scanHexInt leaves in v then is not
        // pinned down.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Lengths count UTF-16 code units: each of these Chinese characters is one unit, while the emoji
// lies outside the basic plane and takes two. Prefix and substring take their counts and offsets
// in the same units.
TEST(Utf16Test, CountsAndCutsInUtf16UnitsWithoutSplittingCharacters) {
    EXPECT_EQ(platform::utf16Length("abc"), 3u);
    EXPECT_EQ(platform::utf16Length("青云"), 2u);
    EXPECT_EQ(platform::utf16Length("a😀"), 3u);
    EXPECT_EQ(platform::utf16Prefix("2026-06-14 22:07:09", 16), "2026-06-14 22:07");
    EXPECT_EQ(platform::utf16Prefix("a😀b", 2), "a");  // never half a surrogate pair
    // Offset 2 and length 2 skip the first two one-unit characters and keep the next two.
    EXPECT_EQ(platform::utf16Substring("青云一区二区", 2, 2), "一区");
    EXPECT_TRUE(platform::isValidUtf8("青云"));
    EXPECT_FALSE(platform::isValidUtf8("\xff\xfe"));
    EXPECT_FALSE(platform::isValidUtf8("\xe4\xb8"));  // cut short
}

// Builds a map holding one value of each kind (integer, real, text, boolean, byte data and a
// nested array). fromJson(toJson()) must equal it, so Data and the split between integers and
// reals must survive the text form.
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
    // Unparseable text yields a none Value.
    EXPECT_TRUE(platform::Value::fromJson("{bad").isNone());
    // Indexing an array Value with a string key yields an empty Value instead of failing.
    EXPECT_EQ(platform::Value::fromJson("[1]")[std::string("k")], platform::Value());
}

// utf8SequenceAt decodes one sequence at the given offset. It reports length 0 for anything that
// is not the shortest complete encoding of a scalar value. Each lead-byte range is probed at its
// lowest and highest accepted values and just beyond them.
TEST(Utf8SequenceTest, EachLeadByteRangeAndItsLimits) {
    struct Case {
        std::string_view bytes;
        std::size_t length;  // 0: refused
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, U'A'},
        {std::string_view("\0", 1), 1, 0},
        {"\x7f", 1, 0x7F},
        {"\xc2\x80", 2, 0x80},
        {"\xdf\xbf", 2, 0x7FF},
        {"\xc0\x80", 0, 0},  // overlong NUL
        {"\xc1\xbf", 0, 0},  // overlong
        {"\xe0\xa0\x80", 3, 0x800},
        {"\xe0\x9f\xbf", 0, 0},  // overlong
        {"\xe4\xb8\x80", 3, 0x4E00},
        {"\xed\x9f\xbf", 3, 0xD7FF},
        {"\xed\xa0\x80", 0, 0},  // a surrogate
        {"\xef\xbf\xbf", 3, 0xFFFF},
        {"\xf0\x90\x80\x80", 4, 0x10000},
        {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xf5\x80\x80\x80", 0, 0},
        {"\xff", 0, 0},
        {"\x80", 0, 0},              // a stray continuation
        {"\xe4\xb8", 0, 0},          // cut short
        {"\xe4\x41\x80", 0, 0},      // a second byte that continues nothing
        {"\xf0\x9f\x98\x41", 0, 0},  // nor a last one
        {"\xc3\xa9xyz", 2, 0xE9},    // only the sequence at the start is read
    };
    for (const Case& c : cases) {
        const platform::Utf8Sequence sequence = platform::utf8SequenceAt(c.bytes, 0);
        // PrintToString escapes the raw bytes, so a failing row is readable in the output.
        EXPECT_EQ(sequence.length, c.length) << testing::PrintToString(std::string(c.bytes));
        // The code point is compared only for accepted sequences; a refused one's code point is
        // not specified.
        if (c.length) {
            EXPECT_EQ(sequence.codePoint, c.codePoint) << testing::PrintToString(std::string(c.bytes));
        }
    }
    // Read where it is asked, up to the end of the text and no further.
    EXPECT_EQ(platform::utf8SequenceAt("ab\xe9\x9d\x92", 2).codePoint, U'青');
    // The view cuts a three-byte sequence to two bytes, so the decoder must stop at the view's end
    // even though the literal's memory holds the last byte.
    EXPECT_EQ(platform::utf8SequenceAt(std::string_view("\xe9\x9d\x92", 2), 0).length, 0u);
}

// trimmed removes bytes in the blanks set from both ends only, and inner blanks stay. CR and LF
// are kept unless they are named in the set, and text made only of blanks becomes empty.
TEST(TextTest, TrimmingAndAsciiLowerCase) {
    struct Trim {
        std::string_view text, blanks, expected;
    };
    for (const Trim& c :
         {Trim{"  a b\t", " \t", "a b"}, Trim{" \t ", " \t", ""}, Trim{"", " \t", ""}, Trim{"x", " \t", "x"},
          Trim{"\r\nname: v\r\n", " \t", "\r\nname: v\r\n"}, Trim{"\r\nname: v\r\n", " \t\r\n", "name: v"}})
        EXPECT_EQ(platform::trimmed(c.text, c.blanks), c.expected) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(platform::trimmed("\t 青 \t"), "青") << "spaces and tabs unless told otherwise";

    // Only A to Z change. The neighbours @ [ ` { sit just outside the letter ranges and must stay,
    // which catches off-by-one range checks.
    EXPECT_EQ(platform::asciiLowercase("Text/HTML; CharSet=UTF-8 @[`{"), "text/html; charset=utf-8 @[`{");
    // Bytes past ASCII stay as they are, whatever the locale would make of them.
    EXPECT_EQ(platform::asciiLowercase("\xc3\x84\xc4\xd6Q"), "\xc3\x84\xc4\xd6q");
}

// Turns the decoder's byte vector into a string, so results compare with EXPECT_EQ and print
// readably.
std::string bytesOf(const std::vector<std::uint8_t>& data) { return std::string(data.begin(), data.end()); }

// Inputs of lengths 1, 2 and 0 modulo 3 exercise two, one and no padding characters. The last case
// yields only the two non-alphanumeric characters of the alphabet.
TEST(Base64Test, EncodesTheStandardAlphabetAndDecodesForgivingly) {
    struct Case {
        std::string_view bytes, text;
    };
    for (const Case& c :
         {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
          Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}, Case{"\xfb\xff\xbf", "+/+/"}}) {
        EXPECT_EQ(platform::base64Encoded(c.bytes), c.text);
        EXPECT_EQ(bytesOf(platform::base64Decoded(c.text)), c.bytes) << c.text;
    }
    // All 256 byte values must round-trip, which touches every character of the alphabet.
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(bytesOf(platform::base64Decoded(platform::base64Encoded(every))), every);

    // What is not of the alphabet is passed over; an incomplete last byte is dropped.
    struct Bad {
        std::string_view text, bytes;
    };
    // Line breaks, a stray =, an embedded NUL and non-ASCII bytes are skipped. Zm9vYg without
    // padding still gives foob, while a lone Z carries only six bits and gives nothing.
    for (const Bad& c : {Bad{"Zm9v\r\nYmFy", "foobar"}, Bad{"Zm9vYg", "foob"}, Bad{"Zm=9v", "foo"}, Bad{"Z", ""},
                         Bad{"!!*~", ""}, Bad{std::string_view("Zm\09v", 5), "foo"}, Bad{"Zm9v\xe9\x9d\x92", "foo"}})
        EXPECT_EQ(bytesOf(platform::base64Decoded(c.text)), c.bytes) << testing::PrintToString(std::string(c.text));
}

// toCompactJson writes keys in sorted order, not insertion order. It escapes the newline inside
// text so the output stays on one line, and it replaces the invalid byte with a three-byte
// replacement sequence. fromJson reads the escaped text back to the same value.
TEST(ValueTest, CompactJsonIsOneLineWhateverTheTextHolds) {
    const platform::Value v(platform::ValueMap{{"key", "line one\nline two"},
                                               {"list", platform::ValueArray{1, platform::ValueMap{{"a", 2.5}}}},
                                               {"bad", "\xff"}});
    const std::string json = v.toCompactJson();
    EXPECT_EQ(json, "{\"bad\":\"\xef\xbf\xbd\",\"key\":\"line one\\nline two\",\"list\":[1,{\"a\":2.5}]}");
    EXPECT_EQ(platform::Value::fromJson(json)["key"], v["key"]);
}
