#pragma once

#include <optional>
#include <string>

#include "platform/ui/AttributeValues.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace platform {

// A read-only text. One line and tail truncation by default; touches off by default.
// Storyboard keys: "text", "font", "textColor", "textAlignment" ("left"/"center"/"right"),
// "numberOfLines", "lineBreakMode" ("wordWrap", "charWrap", "clip", "truncateHead",
// "truncateTail", "truncateMiddle"), plus View's.
class Label : public View {
public:
    explicit Label(Rect frame = {});

    std::optional<std::string> text() const { return text_; }
    void setText(std::optional<std::string> text);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = factor; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; }

    // The text's size within size.width (0: unbounded), rounded up to whole points.
    Size sizeThatFits(Size size) const override;
    void drawContent(cairo_t* cr) const override;
    std::string displayedText() const override { return text_.value_or(""); }
    std::string className() const override { return "Label"; }
    void configure(const Value& attributes) override;

    TextLayout::Options layoutOptions(double width, double height) const;

private:
    std::optional<std::string> text_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    double minimumScaleFactor_ = 0;
    bool adjustsFontSize_ = false;
};

}  // namespace platform
