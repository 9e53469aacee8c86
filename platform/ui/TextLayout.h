#pragma once

#include <string>
#include <vector>

#include "platform/ui/CairoTypes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform {

enum class TextAlignment { Left, Center, Right };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Text measuring and drawing over Pango. Sizes are in points and not rounded.
class TextLayout {
public:
    struct Options {
        double width = 0;       // <= 0: no width limit (one line per paragraph)
        double height = 0;      // <= 0: no height limit
        int numberOfLines = 0;  // 0: any number of lines
        LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
        TextAlignment alignment = TextAlignment::Left;
    };

    // The size the text takes. With a width it wraps at word (or character) boundaries; lines
    // beyond numberOfLines or the height are dropped, the last kept line truncated as the mode
    // says. The empty text measures zero.
    static Size measure(const std::string& text, const Font& font, const Options& options);
    static Size measure(const std::string& text, const Font& font, double width = 0);

    // The lines that measure() and draw() keep, top to bottom: the part of the text on each
    // (a truncated line still names the whole part it stands for), its width, and whether a
    // hyphen was drawn at its end. No hyphen is ever inserted: a word broken across lines
    // shows as it is.
    struct Line {
        std::string text;
        double width = 0;
        bool hyphenated = false;
    };
    static std::vector<Line> lines(const std::string& text, const Font& font, const Options& options);

    // Starts reading the font configuration and opening the system font on a thread of its own
    // and returns at once; text laid out meanwhile waits for it. A program calls it first thing,
    // so that this slowest part of a start overlaps with everything else it does.
    static void loadFontsInBackground();

    // Ascent + descent of the font's lines.
    static double lineHeight(const Font& font);

    // Draws the text inside rect (top-aligned), laid out as measure() does.
    static void draw(cairo_t* cr, const std::string& text, const Font& font, Color color, Rect rect,
                     const Options& options);
};

}  // namespace platform
