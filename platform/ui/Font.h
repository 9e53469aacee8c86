#pragma once

#include <string>

// NOLINTNEXTLINE(bugprone-reserved-identifier): the library's own tag
typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

// A font: family, size in points and weight. The system font is one family list with a CJK
// face, so Chinese and Latin text render and measure the same headless and in the window.
// Storyboard form: {"size": N, "bold": bool, "name": "HelveticaNeue-Bold"} (each optional).
class Font {
public:
    Font();  // the system font at 17 points
    Font(std::string family, double pointSize, bool bold = false);

    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    // A platform font name such as "HelveticaNeue-Bold": mapped onto the system family, bold
    // when the name says so.
    static Font fontWithName(const std::string& name, double size);
    static const std::string& systemFamily();

    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    Font fontWithSize(double size) const { return Font(family_, size, bold_); }

    // Height of one line of text (ascent + descent) in points.
    double lineHeight() const;

    // A new Pango description for this font (the caller frees it).
    PangoFontDescription* newPangoDescription() const;

    bool operator==(const Font&) const = default;

private:
    std::string family_;
    double size_ = 17;
    bool bold_ = false;
};

}  // namespace platform
