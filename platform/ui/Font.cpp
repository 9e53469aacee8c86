/*
 * Builds fonts that always use the one system family, varying only size and weight, and turns them
 * into Pango descriptions for text layout.
 */
#include "platform/ui/Font.h"

#include <pango/pango.h>

#include <algorithm>
#include <cctype>

#include "platform/ui/TextLayout.h"

namespace platform {

Font::Font() : Font(systemFamily(), 17, false) {}

Font::Font(std::string family, double pointSize, bool bold)
    : family_(std::move(family)), size_(pointSize > 0 ? pointSize : 17), bold_(bold) {}

const std::string& Font::systemFamily() {
    // One face for Latin and CJK alike, so every text measures the same everywhere.
    static const std::string family = "WenQuanYi Zen Hei";
    return family;
}

Font Font::systemFontOfSize(double size) { return Font(systemFamily(), size, false); }

Font Font::boldSystemFontOfSize(double size) { return Font(systemFamily(), size, true); }

// The name only decides the weight; its family is dropped. For example, "X-Heavy" lowercases to
// "x-heavy", which contains "heavy", so the font is bold.
Font Font::fontWithName(const std::string& name, double size) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool bold = lower.find("bold") != std::string::npos || lower.find("heavy") != std::string::npos ||
                lower.find("black") != std::string::npos;
    return Font(systemFamily(), size, bold);
}

double Font::lineHeight() const { return TextLayout::lineHeight(*this); }

PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family_.c_str());
    pango_font_description_set_weight(desc, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // The size is set as an absolute size in Pango units, so the font map's resolution does not
    // rescale it; 17 points becomes 17 * PANGO_SCALE.
    pango_font_description_set_absolute_size(desc, size_ * PANGO_SCALE);
    return desc;
}

}  // namespace platform
