/*
 * Tests the text and colour helpers with case tables: colorWithHex parsing, the isValid rule, the
 * MD5 and base64 encodings, the date-string cuts, level names, JSON parsing and a few small
 * helpers. The last two tests run in a fresh process with libcrypto or ICU pointed at a file that
 * does not exist. They check which helpers fail quietly and which go on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "common/NSStringZentri.h"
#include "common/UIColorZentri.h"
#include "platform/foundation/OptionalLibrary.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/VelmoraTest.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Scales each float component by 255 and rounds, so a component read from byte 0x0d comes back as
// 13.
Rgb bytes(const platform::Color& c) {
    auto to = [](float f) { return static_cast<int>(std::lround(f * 255.0f)); };
    return {to(c.red), to(c.green), to(c.blue)};
}

}  // namespace

// '#' is dropped wherever it appears; three digits double each one; six are RRGGBB. Any other
// count is read as a 32-bit RRGGBBAA number whose alpha byte is ignored: '1234' is 0x00001234,
// which leaves 0x12 in blue. Reading stops at the first non-hex character. A '0x' prefix is
// consumed, yet the text is not taken as six digits. More than eight significant digits saturate
// to white.
TEST(ColorWithHexTest, ReadsTheNumberAsTheHelperDefinesIt) {
    struct Case {
        const char* text;
        Rgb want;
    } cases[] = {
        {"0dad51", {13, 173, 81}},
        {"#0dad51", {13, 173, 81}},
        {"##0dad51", {13, 173, 81}},
        {"0da#d51", {13, 173, 81}},
        {"fff6ef", {255, 246, 239}},
        {"abc", {0xaa, 0xbb, 0xcc}},
        {"11223344", {0x11, 0x22, 0x33}},
        {"1234567", {0x01, 0x23, 0x45}},  // seven digits: a leading zero digit
        {"12345", {0, 0x01, 0x23}},       // five digits
        {"1234", {0, 0, 0x12}},           // four digits
        {"12", {0, 0, 0}},
        {"1", {0, 0, 0}},
        {"123456789", {255, 255, 255}},  // more than eight significant digits
        {"0x0dad51", {0, 0x0d, 0xad}},   // "0x" is read as a prefix: the number is 0x000dad51
        {"12zz56", {0, 0, 0}},           // stops at z: two digits read
        {"1234zz", {0, 0, 0x12}},        // four digits read
        {"", {0, 0, 0}},
        {"#", {0, 0, 0}},
        {"zebra", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Rgb got = bytes(colorWithHex(c.text));
        EXPECT_EQ(got.r, c.want.r) << c.text;
        EXPECT_EQ(got.g, c.want.g) << c.text;
        EXPECT_EQ(got.b, c.want.b) << c.text;
        // No text sets alpha; the default argument is 1.
        EXPECT_EQ(colorWithHex(c.text).alpha, 1.0f) << c.text;
    }
}

TEST(ColorWithHexTest, AlphaIsAlwaysTheArgument) {
    // An alpha byte in the text gives way to the argument.
    EXPECT_EQ(colorWithHex("11223300", 0.25f).alpha, 0.25f);
    EXPECT_EQ(colorWithHex("112233ff", 0.6f).alpha, 0.6f);
    Rgb g = bytes(zentriGreen());
    EXPECT_EQ(g.r, 13);
    EXPECT_EQ(g.g, 173);
    EXPECT_EQ(g.b, 81);
    EXPECT_EQ(bytes(zentriGray()).r, 208);
}

TEST(TextHelpersTest, IsValid) {
    struct Case {
        OptionalText text;
        bool valid;
    } cases[] = {{std::nullopt, false}, {"", false},    {"(null)", false}, {"null", false},  {" ", true},
                 {"0", true},           {"NULL", true}, {"Null", true},    {"(NULL)", true}, {"null ", true}};
    // Only the missing value and the exact texts '', '(null)' and 'null' are invalid: the check is
    // case-sensitive and does not trim.
    for (const auto& c : cases) EXPECT_EQ(isValid(c.text), c.valid) << c.text.value_or("<missing>");
}

TEST(TextHelpersTest, Md5IsUpperCaseHexOfTheUtf8Bytes) {
    // Known digests of the empty and 'abc' inputs fix the output as 32 upper-case hex digits.
    EXPECT_EQ(MD5Hash_16(std::string()), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5Hash_16(std::string("abc")), "900150983CD24FB0D6963F7D28E17F72");
    auto h = MD5Hash_16(std::string("青云"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->size(), 32u);
    EXPECT_EQ(h->find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // A missing input gives a missing digest, not the digest of an empty text.
    EXPECT_FALSE(MD5Hash_16(std::nullopt));
}

TEST(TextHelpersTest, CutsCountUtf16Units) {
    // minuteString keeps the first 16 units, dayString the first 10 and monthDayString units 5 to
    // 9. Shorter inputs come back whole, as '06-14' shows.
    EXPECT_EQ(minuteString(std::string("2026-06-14 22:07")), "2026-06-14 22:07");
    EXPECT_EQ(minuteString(std::string("2026-06-14 22:0")), "2026-06-14 22:0");
    EXPECT_EQ(minuteString(std::string("2026-06-14 22:07:09")), "2026-06-14 22:07");
    EXPECT_FALSE(minuteString(std::nullopt));
    EXPECT_EQ(dayString(std::string("2026-06-14 22:07:09")), "2026-06-14");
    EXPECT_EQ(dayString(std::string("2026-06")), "2026-06");
    EXPECT_EQ(monthDayString(std::string("2026-06-14 22:07:09")), "06-14");
    EXPECT_EQ(monthDayString(std::string("06-14")), "06-14");
}

TEST(TextHelpersTest, LevelNames) {
    std::set<std::string> names;
    // Twelve powers of two, 2 to 4096, each with its own name of 6 UTF-8 bytes.
    for (std::int64_t v = 2; v <= 4096; v *= 2) {
        std::string name = getLevelNameBy(v);
        EXPECT_EQ(name.size(), 6u) << v;  // two Chinese characters
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(getLevelNameBy(2), "学徒");
    EXPECT_EQ(getLevelNameBy(4096), "传奇");
    // Values off that list, including 0, negatives and 8192, come back as their decimal text.
    for (std::int64_t v : {0, 1, 3, 6, 8192, -2}) EXPECT_EQ(getLevelNameBy(v), std::to_string(v));
}

TEST(TextHelpersTest, JsonValueOnlyForObjectsAndArrays) {
    EXPECT_TRUE(JsonValue(std::string(R"({"list": []})")).isMap());
    EXPECT_TRUE(JsonValue(std::string("[1, 2]")).isArray());
    // Scalars, a bare null and truncated JSON give none, as a missing text does.
    for (const char* bad : {"", "not json", "\"bare string\"", "42", "{\"a\":", "null"})
        EXPECT_TRUE(JsonValue(std::string(bad)).isNone()) << bad;
    EXPECT_TRUE(JsonValue(std::nullopt).isNone());
}

TEST(TextHelpersTest, SmallerHelpers) {
    EXPECT_TRUE(isValidPhoneNumber(std::string("13812345678")));
    EXPECT_TRUE(isValidPhoneNumber(std::string("15012345678")));
    // Eleven digits are not enough alone: prefixes 138 and 150 pass, 154 and 170 fail, and ten
    // digits fail.
    EXPECT_FALSE(isValidPhoneNumber(std::string("15412345678")));
    EXPECT_FALSE(isValidPhoneNumber(std::string("1381234567")));
    EXPECT_FALSE(isValidPhoneNumber(std::string("17012345678")));
    EXPECT_EQ(base64Encode(std::string("Velmora")), "VmVsbW9yYQ==");
    EXPECT_EQ(base64Encode(std::string()), "");
    EXPECT_EQ(cdnCropUrl(std::string("http://a.example/p.png"), 80, 60),
              "http://a.example/p.png?imageView2/1/w/80/h/60");
    // The text 'null' gives an empty result instead of a URL.
    EXPECT_EQ(cdnCropUrl(std::string("null"), 80, 60), "");
    // 2026-02-17 is the first day of the first month in the Chinese calendar.
    EXPECT_EQ(getChineseCalendarWithDate(1771300800.0), "正月初一");
    // Fourteen days of 86400 seconds after the first day gives the fifteenth.
    EXPECT_EQ(getChineseCalendarWithDate(1771300800.0 + 14 * 86400), "正月十五");
}

using TextHelpersWithoutLibrariesTest = velmora::test::VelmoraTest;

TEST_F(TextHelpersWithoutLibrariesTest, WithoutLibcryptoNoDigestButStillAnEncoding) {
    // When rerunInFreshProcess returns true the test ends here; the checks below run only on the
    // other path.
    if (velmora::test::rerunInFreshProcess()) return;
    // Points libcrypto at a file name that does not exist. MD5Hash_16 then has no digest to give,
    // while base64Encode still works.
    ASSERT_TRUE(platform::openLibraryFromForTesting("libcrypto", "libcrypto-velmora-absent.so.3"));
    EXPECT_EQ(MD5Hash_16(std::string("abc")), std::nullopt);
    EXPECT_EQ(MD5Hash_16(std::string()), std::nullopt);
    EXPECT_EQ(base64Encode(std::string("Velmora")), "VmVsbW9yYQ==");
    EXPECT_EQ(base64Encode(std::nullopt), std::nullopt);
    // The failed load is logged with the library's name and the file tried.
    EXPECT_TRUE(logged("libcrypto (libcrypto-velmora-absent.so.3) is not available"));
}

TEST_F(TextHelpersWithoutLibrariesTest, WithoutIcuNoChineseDate) {
    if (velmora::test::rerunInFreshProcess()) return;
    ASSERT_TRUE(platform::openLibraryFromForTesting("ICU", "libicu-velmora-absent.so.72"));
    // Without ICU the Chinese calendar text is empty instead of an error.
    EXPECT_EQ(getChineseCalendarWithDate(1771300800.0), "");
    EXPECT_TRUE(logged("ICU (libicu-velmora-absent.so.72) is not available"));
    // The helpers that need no library go on.
    EXPECT_EQ(getLevelNameBy(2), "学徒");
    EXPECT_EQ(minuteString(std::string("2026-06-14 22:07:09")), "2026-06-14 22:07");
}
