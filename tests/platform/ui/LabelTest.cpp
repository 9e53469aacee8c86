/*
 * Tests text measurement, wrapping and drawing through TextLayout, Font and Label. Measurements
 * are checked against each other and against font line heights rather than fixed pixel values.
 * Drawing tests render into a cairo ARGB32 surface and inspect the alpha and colour bytes of the
 * raw words. One test measures from several threads while fonts load in the background.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

const char* kChinese = "监控已开启请不要锁屏或退出！";

// Counts pixels that carry ink of any colour.
int inkedPixels(cairo_surface_t* s) {
    cairo_surface_flush(s);
    int count = 0;
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // The top byte of a native-endian ARGB32 word is alpha; any non-zero alpha counts as ink.
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) count += (row[x] >> 24) != 0;
    }
    return count;
}

}  // namespace

TEST(LabelTest, TextLaidOutWhileFontsLoadInBackgroundMeasuresTheSame) {
    // Started twice, as a program might: the second call starts nothing.
    TextLayout::loadFontsInBackground();
    TextLayout::loadFontsInBackground();
    const Font font = Font::systemFontOfSize(15);
    // Sized up front so each thread's reference to its element stays valid; each thread writes
    // only its own slot.
    std::vector<Size> sizes(4);
    std::vector<std::thread> threads;
    threads.reserve(sizes.size());
    for (auto& size : sizes) threads.emplace_back([&] { size = TextLayout::measure(kChinese, font, 100); });
    // Measured on the calling thread while the other four run; every thread's result must then
    // match it.
    const Size onMain = TextLayout::measure(kChinese, font, 100);
    for (auto& t : threads) t.join();
    EXPECT_GT(onMain.height, TextLayout::lineHeight(font)) << "wrapped onto more than one line";
    for (const Size& size : sizes) EXPECT_EQ(size, onMain);
}

TEST(LabelTest, ChineseTextWrapsInANarrowWidth) {
    Font font = Font::systemFontOfSize(16);
    Size line = TextLayout::measure(kChinese, font);
    EXPECT_GT(line.width, 16 * 10);  // fourteen full-width characters on one line
    EXPECT_NEAR(line.height, font.lineHeight(), 2);

    Size narrow = TextLayout::measure(kChinese, font, 60);
    EXPECT_LE(narrow.width, 60);
    EXPECT_GE(narrow.height, 3 * line.height - 0.5);  // at least four lines of at most three characters
    // The same text measures the same every time.
    EXPECT_EQ(TextLayout::measure(kChinese, font, 60), narrow);
    EXPECT_EQ(TextLayout::measure(kChinese, font), line);
    // Bigger type takes more room.
    EXPECT_GT(TextLayout::measure(kChinese, Font::systemFontOfSize(24)).width, line.width);
    EXPECT_EQ(TextLayout::measure("", font, 60), (Size{0, 0}));
}

// A word longer than the line is broken where the line is full, in either wrap mode, and no
// hyphen is inserted at the break: a link broken across lines still reads as the link.
TEST(LabelTest, LongWordsBreakWithoutInsertedHyphens) {
    const std::string text =
        "see https://apps.korveth.example/velmora/id1042786530 and Donaudampfschifffahrtsgesellschaft";
    for (auto mode : {LineBreakMode::WordWrap, LineBreakMode::CharWrap}) {
        TextLayout::Options options;
        options.width = 120;
        options.lineBreakMode = mode;
        auto lines = TextLayout::lines(text, Font::systemFontOfSize(16), options);
        ASSERT_GT(lines.size(), 3u);
        std::string joined;
        for (const auto& line : lines) {
            EXPECT_FALSE(line.hyphenated) << line.text;
            joined += line.text;
        }
        // The concatenated lines equal the input exactly, so breaking neither drops nor adds
        // characters, spaces included.
        EXPECT_EQ(joined, text);
        // Measured as drawn: as wide as the widest line, each line's own text and nothing more.
        double widest = 0;
        for (const auto& line : lines) widest = std::max(widest, line.width);
        // Width is compared with the widest line, not with options.width, so unused room on the
        // right is not counted.
        EXPECT_NEAR(TextLayout::measure(text, Font::systemFontOfSize(16), options).width, widest, 0.01);
    }
}

TEST(LabelTest, LineLimitsKeepTheFirstLines) {
    Font font = Font::systemFontOfSize(14);
    TextLayout::Options options;
    options.width = 60;
    Size all = TextLayout::measure(kChinese, font, options);
    options.numberOfLines = 2;
    // Each mode, whether it wraps, truncates or clips, must stop at two lines, about twice the
    // height of a one-character line.
    for (auto mode : {LineBreakMode::WordWrap, LineBreakMode::TruncateTail, LineBreakMode::Clip}) {
        options.lineBreakMode = mode;
        Size two = TextLayout::measure(kChinese, font, options);
        EXPECT_LT(two.height, all.height);
        EXPECT_NEAR(two.height, 2 * TextLayout::measure("监", font).height, 1);
    }
    options.numberOfLines = 0;
    // With no line count but a height of half the full text, only the lines that fit that height
    // are kept.
    options.height = all.height / 2;
    EXPECT_LE(TextLayout::measure(kChinese, font, options).height, all.height / 2);
}

TEST(LabelTest, SizeThatFitsRoundsUpAndRespectsNumberOfLines) {
    auto label = View::make<Label>(Rect(0, 0, 100, 20));
    // A label with no text needs no room.
    EXPECT_EQ(label->sizeThatFits({100, 0}), (Size{0, 0}));
    label->setText(kChinese);
    label->setFont(Font::systemFontOfSize(16));
    // Before setNumberOfLines(0) the text stays on one line, so the width hint of 60 is exceeded
    // rather than wrapped.
    Size one = label->sizeThatFits({60, 0});  // one line: the whole line
    EXPECT_GT(one.width, 60);
    EXPECT_EQ(one.width, std::ceil(one.width));
    label->setNumberOfLines(0);
    Size many = label->sizeThatFits({60, 0});
    EXPECT_LE(many.width, 60);
    EXPECT_GT(many.height, 2 * one.height);
    label->sizeToFit();
    // sizeToFit takes the fitting size for the current bounds, and asking again with the new
    // bounds gives the same answer.
    EXPECT_EQ(label->frame().size, label->sizeThatFits(label->bounds().size));
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_EQ(label->displayedText(), kChinese);
}

TEST(LabelTest, DrawsItsTextInItsColour) {
    auto label = View::make<Label>(Rect(0, 0, 240, 35));
    label->setText("已开服");
    label->setTextColor(Color::redColor());
    label->setTextAlignment(TextAlignment::Center);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 35);
    cairo_t* cr = cairo_create(s);
    label->drawContent(cr);
    cairo_destroy(cr);
    int ink = inkedPixels(s);
    EXPECT_GT(ink, 50);
    // Centred: nothing in the outer thirds.
    cairo_surface_flush(s);
    // Row 17 is the middle of the 35-pixel height, where the glyphs should have ink.
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                 std::ptrdiff_t{17} * cairo_image_surface_get_stride(s));
    // Columns 0 to 59, a quarter of the 240-pixel width, must be untouched.
    for (int x = 0; x < 60; ++x) EXPECT_EQ(row[x] >> 24, 0u);
    bool red = false;
    // A solid red glyph pixel: alpha and red at 0xFF, green and blue (the low 16 bits) zero.
    for (int x = 60; x < 180; ++x)
        red |= (row[x] >> 24) == 0xFF && ((row[x] >> 16) & 0xFF) == 0xFF && (row[x] & 0xFFFF) == 0;
    EXPECT_TRUE(red);
    cairo_surface_destroy(s);
}

TEST(LabelTest, ConfigureAppliesTextKeys) {
    auto label = View::make<Label>();
    label->configure(Value::fromJson(R"({"frame":[0,0,100,30],"text":"未开服","font":{"size":13,"bold":true},
        "textColor":"#ff8f21","textAlignment":"center","numberOfLines":0,"lineBreakMode":"wordWrap"})"));
    EXPECT_EQ(label->text(), "未开服");
    EXPECT_EQ(label->font(), Font::boldSystemFontOfSize(13));
    // #ff8f21 gives green 0x8f / 255, about 0.561.
    EXPECT_NEAR(label->textColor().green, 0x8f / 255.0, 1e-6);
    EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->lineBreakMode(), LineBreakMode::WordWrap);
    EXPECT_EQ(label->frame(), Rect(0, 0, 100, 30));
}

TEST(LabelTest, FontNamesMapOntoTheSystemFamily) {
    // A -Bold suffix on the name selects bold, and the size passes through unchanged.
    EXPECT_TRUE(Font::fontWithName("HelveticaNeue-Bold", 20).isBold());
    EXPECT_FALSE(Font::fontWithName("HelveticaNeue", 20).isBold());
    EXPECT_EQ(Font::fontWithName("HelveticaNeue-Bold", 20).pointSize(), 20);
    // Unknown names fall back to the system family.
    EXPECT_EQ(Font::fontWithName("Anything", 12).familyName(), Font::systemFamily());
    EXPECT_GT(Font::systemFontOfSize(20).lineHeight(), Font::systemFontOfSize(10).lineHeight());
}
