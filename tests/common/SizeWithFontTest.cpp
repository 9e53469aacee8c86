/*
 * Tests sizeWithFont: an absent, empty, "(null)" or "null" text measures zero, and any other text,
 * a blank included, measures as TextLayout does at the given width, growing downwards when
 * narrower.
 */
#include <gtest/gtest.h>

#include "common/NSStringZentri.h"
#include "platform/ui/TextLayout.h"

using platform::Font;
using platform::Size;

TEST(SizeWithFontTest, InvalidTextsTakeNoRoom) {
    Font font = Font::boldSystemFontOfSize(14);
    for (const OptionalText& text : {OptionalText{}, OptionalText{""}, OptionalText{"(null)"}, OptionalText{"null"}}) {
        EXPECT_EQ(sizeWithFont(text, font, 200), (Size{0, 0}));
    }
}

TEST(SizeWithFontTest, WrapsWithinTheWidthAndGrowsDownwards) {
    Font font = Font::boldSystemFontOfSize(14);
    OptionalText text = "角色名长度不能超过10个字符，请重新输入一个较短的名字";
    Size wide = sizeWithFont(text, font, 1000);
    Size narrow = sizeWithFont(text, font, 100);
    EXPECT_LE(narrow.width, 100);
    // At a tenth of the width the text takes over twice the height.
    EXPECT_GT(narrow.height, wide.height * 2);
    EXPECT_EQ(narrow, platform::TextLayout::measure(*text, font, 100));
    EXPECT_EQ(sizeWithFont(text, font, 100), narrow);
    // A blank is valid and has a size.
    EXPECT_GT(sizeWithFont(" ", font, 200).height, 0);
}
