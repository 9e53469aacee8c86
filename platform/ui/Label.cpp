/*
 * Draws read-only text with a font, colour, alignment, line count and break mode. Each setter
 * schedules a redraw. Text and font changes also make a Button that holds the label lay out again,
 * because the button places its title by the title's size. sizeThatFits and drawContent measure
 * through TextLayout with the same options from layoutOptions, so what is measured matches what is
 * drawn.
 */
#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/Button.h"

namespace platform {

namespace {

// A button places its title by the title's size: a change of it asks for a new layout.
void contentSizeChanged(Label& label) {
    // Only a label whose direct superview is a Button triggers a relayout; other parents are not
    // told.
    if (auto* button = dynamic_cast<Button*>(label.superview())) button->setNeedsLayout();
}

}  // namespace

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::optional<std::string> text) {
    // Setting the same text again does nothing, so it neither redraws nor relayouts the owning
    // button.
    if (text == text_) return;
    text_ = std::move(text);
    contentSizeChanged(*this);
    setNeedsDisplay();
}

// Unlike setText, there is no equality check: every call relayouts the owning button and redraws.
void Label::setFont(Font font) {
    font_ = std::move(font);
    contentSizeChanged(*this);
    setNeedsDisplay();
}

void Label::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative line counts are stored as 0.
    numberOfLines_ = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

TextLayout::Options Label::layoutOptions(double width, double height) const {
    TextLayout::Options options;
    options.width = width;
    options.height = height;
    options.numberOfLines = numberOfLines_;
    options.lineBreakMode = lineBreakMode_;
    options.alignment = alignment_;
    return options;
}

Size Label::sizeThatFits(Size size) const {
    if (!text_ || text_->empty()) return {0, 0};
    // A one-line label asks for its whole line; more lines wrap in the given width.
    double width = numberOfLines_ == 1 ? 0 : size.width;
    Size fit = TextLayout::measure(*text_, font_, layoutOptions(width, 0));
    // Rounded up so the frame never clips the text; a measured 41.3 x 20.2 becomes 42 x 21.
    return {std::ceil(fit.width), std::ceil(fit.height)};
}

void Label::drawContent(cairo_t* cr) const {
    if (!text_ || text_->empty()) return;
    Rect b = bounds();
    auto options = layoutOptions(b.width(), b.height());
    Size used = TextLayout::measure(*text_, font_, options);
    // The text block sits in the middle of the label's height.
    double y = b.minY() + (b.height() - used.height) / 2;
    TextLayout::draw(cr, *text_, font_, textColor_, {b.minX(), y, b.width(), used.height}, options);
}

void Label::configure(const Value& attributes) {
    View::configure(attributes);
    const auto& a = attributes;
    if (const auto* t = a["text"].text()) setText(*t);
    // The current font is passed along, presumably so a partial font value can build on it.
    if (auto f = fontFromValue(a["font"], font_)) setFont(*f);
    if (auto c = colorFromValue(a["textColor"])) setTextColor(*c);
    if (auto al = textAlignmentFromValue(a["textAlignment"])) setTextAlignment(*al);
    // The number is narrowed to int, and setNumberOfLines clamps negatives.
    if (a["numberOfLines"].isNumber()) setNumberOfLines(static_cast<int>(a["numberOfLines"].integerValue()));
    if (auto m = lineBreakModeFromValue(a["lineBreakMode"])) setLineBreakMode(*m);
}

}  // namespace platform
