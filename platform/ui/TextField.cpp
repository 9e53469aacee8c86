/*
 * Implements the one-line text field around one file-wide pointer to the focused field, which
 * becomeFirstResponder and resignFirstResponder move after asking the delegate, then telling the
 * focus observer and sending editing events. Typed input arrives through insertText and
 * deleteBackward, both ending in replace, where the delegate may refuse the change. drawContent
 * paints border, text or placeholder, composition underline and caret from that same state.
 */
#include "platform/ui/TextField.h"

#include <cairo.h>

#include "platform/foundation/Utf16.h"
#include "platform/ui/AttributeValues.h"

namespace platform {

namespace {

// The one field that has the focus.
TextField* focused = nullptr;

// Function-local static, made on first use; while it is empty, focus changes are reported to no
// one.
TextField::FocusObserver& focusObserver() {
    static TextField::FocusObserver observer;
    return observer;
}

// Points between each side of the bounds and the text, so the text width is the bounds width minus
// twice this, floored at zero.
constexpr double textInset = 7;

}  // namespace

TextField::TextField(Rect frame) : Control(frame) {}

// A field destroyed while focused clears the shared pointer so it never points at a freed field,
// and the observer hears that no field has the focus.
TextField::~TextField() {
    if (focused != this) return;
    focused = nullptr;
    focusChanged();
}

void TextField::setFocusObserver(FocusObserver observer) { focusObserver() = std::move(observer); }

void TextField::focusChanged() {
    if (focusObserver()) focusObserver()(focused);
}

void TextField::setMarkedText(const std::string& text) {
    markedText_ = printableUtf8(text);
    setNeedsDisplay();
}

void TextField::setText(const std::optional<std::string>& text) {
    text_ = printableUtf8(text.value_or(""));
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(Font font) {
    font_ = std::move(font);
    setNeedsDisplay();
}

void TextField::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

bool TextField::isFirstResponder() const { return focused == this; }

std::shared_ptr<TextField> TextField::currentFirstResponder() {
    if (!focused) return nullptr;
    // Null when the field is not owned by a shared_ptr or its owners are already gone, since
    // weak_from_this then yields nothing.
    return std::static_pointer_cast<TextField>(focused->weak_from_this().lock());
}

TextField* TextField::currentFirstResponderField() { return focused; }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    // Holds a strong reference, when one exists, so the field survives delegate calls and actions
    // that drop its other owners.
    auto keep = weak_from_this().lock();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
    // The focused field must resign first; if it or its delegate refuses, this field does not take
    // the focus and nothing has changed.
    if (focused && !focused->resignFirstResponder()) return false;
    focused = this;
    focusChanged();
    if (delegate) delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = weak_from_this().lock();
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldEndEditing(*this)) return false;
    // Resigning discards any unfinished composition, so marked text never outlives the focus.
    focused = nullptr;
    markedText_.clear();
    focusChanged();
    if (delegate) delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    setNeedsDisplay();
    return true;
}

bool TextField::replace(TextRange range, std::size_t byteStart, const std::string& replacement) {
    auto delegate = delegate_.lock();
    if (delegate && !delegate->shouldChangeCharactersInRange(*this, range, replacement)) return false;
    // Everything from byteStart to the end is replaced: callers pass the text's end (appending) or
    // the first byte of its last character (deleting), and range names the same place in UTF-16
    // units for the delegate.
    text_ = text_.substr(0, byteStart) + replacement;
    sendActionsForControlEvents(ControlEventEditingChanged);
    setNeedsDisplay();
    return true;
}

void TextField::returnKey() {
    auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::insertText(const std::string& typed) {
    auto keep = weak_from_this().lock();
    markedText_.clear();
    size_t start = 0;
    // Each newline splits the input: every part is filtered and appended, and each newline acts as
    // the return key. "ab\ncd" appends "ab", presses return, then appends "cd"; a trailing newline
    // leaves an empty last part that appends nothing.
    while (start <= typed.size()) {
        size_t newline = typed.find('\n', start);
        const size_t length = newline == std::string::npos ? std::string::npos : newline - start;
        std::string part = printableUtf8(std::string_view(typed).substr(start, length));
        if (!part.empty()) replace({utf16Length(text_), 0}, text_.size(), part);
        if (newline == std::string::npos) break;
        returnKey();
        start = newline + 1;
    }
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last code
    // point. For "a" followed by a four-byte emoji (5 bytes, 3 UTF-16 units), start ends at 1,
    // units is 2 and the range is {1, 2}.
    size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    size_t units = utf16Length(std::string_view(text_).substr(start));
    replace({utf16Length(text_) - units, units}, start, "");
}

void TextField::touchesEnded(const Touch& touch) {
    // Decided before Control::touchesEnded runs, from the tracking state the touch ended in; only
    // a touch ending inside the field focuses it.
    bool tapped = isTracking() && touchIsInside(touch);
    Control::touchesEnded(touch);
    if (tapped) becomeFirstResponder();
}

void TextField::drawContent(cairo_t* cr) const {
    Rect b = bounds();
    if (borderStyle_ != TextBorderStyle::None) {
        // Line and Bezel draw the same square outline; only RoundedRect gets a 5-point corner
        // radius.
        double radius = borderStyle_ == TextBorderStyle::RoundedRect ? 5 : 0;
        double x = b.minX() + 0.5, y = b.minY() + 0.5, w = b.width() - 1, h = b.height() - 1;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    bool showPlaceholder = text_.empty() && markedText_.empty() && placeholder_ && !placeholder_->empty();
    const std::string shown = showPlaceholder ? *placeholder_ : text_ + markedText_;
    Color color = showPlaceholder ? Color::white(0.7f) : textColor_;
    TextLayout::Options options;
    options.width = std::max(0.0, b.width() - 2 * textInset);
    options.numberOfLines = 1;
    options.lineBreakMode = LineBreakMode::TruncateTail;
    options.alignment = alignment_;
    double lineHeight = font_.lineHeight();
    // One line centred vertically: in a 44-high field with 20-high lines it starts 12 below the
    // top.
    Rect textRect(b.minX() + textInset, b.midY() - lineHeight / 2, options.width, lineHeight);
    TextLayout::draw(cr, shown, font_, color, textRect, options);
    // Drawn only for left alignment, where text and composition start at the text rect's left
    // edge; both widths are capped at the text width so a truncated line is not underlined past
    // it.
    if (!markedText_.empty() && alignment_ == TextAlignment::Left) {
        // The composition's underline.
        double from = std::min(options.width, TextLayout::measure(text_, font_).width);
        double to = std::min(options.width, TextLayout::measure(shown, font_).width);
        cairo_set_source_rgba(cr, textColor_.red, textColor_.green, textColor_.blue, textColor_.alpha);
        cairo_rectangle(cr, textRect.minX() + from, textRect.maxY() - 1, to - from, 1);
        cairo_fill(cr);
    }
    if (isFirstResponder()) {
        // The caret after the text.
        double width = showPlaceholder ? 0 : std::min(options.width, TextLayout::measure(shown, font_).width);
        // For centred text 40 wide the caret sits 20 right of the middle, just past the text's
        // end.
        double x = alignment_ == TextAlignment::Left    ? textRect.minX() + width
                   : alignment_ == TextAlignment::Right ? textRect.maxX()
                                                        : textRect.midX() + width / 2;
        cairo_set_source_rgba(cr, tintColor().red, tintColor().green, tintColor().blue, 1);
        cairo_rectangle(cr, x, textRect.minY(), 2, lineHeight);
        cairo_fill(cr);
    }
}

void TextField::configure(const Value& attributes) {
    Control::configure(attributes);
    const auto& a = attributes;
    if (const auto* t = a["text"].text()) setText(*t);
    if (const auto* p = a["placeholder"].text()) setPlaceholder(*p);
    if (auto f = fontFromValue(a["font"], font_)) setFont(*f);
    if (auto c = colorFromValue(a["textColor"])) setTextColor(*c);
    if (auto al = textAlignmentFromValue(a["textAlignment"])) setTextAlignment(*al);
    static const std::pair<const char*, TextBorderStyle> styles[] = {{"none", TextBorderStyle::None},
                                                                     {"line", TextBorderStyle::Line},
                                                                     {"bezel", TextBorderStyle::Bezel},
                                                                     {"roundedRect", TextBorderStyle::RoundedRect}};
    // An unknown border style name leaves the style as it was.
    if (const auto* s = a["borderStyle"].text()) {
        for (const auto& [name, style] : styles) {
            if (*s == name) setBorderStyle(style);
        }
    }
}

}  // namespace platform
