#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"

namespace platform {

class TextField;

// A range of UTF-16 code units, as the platform counts text positions.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// What a text field asks and tells its delegate; every answer defaults to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
    // Typed input replaces `range` of the text with `replacement`; no refuses it.
    virtual bool shouldChangeCharactersInRange(TextField& field, TextRange range, const std::string& replacement) {
        return true;
    }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// An editable one-line text. Typing reaches the field that has the focus (the first
// responder): insertText / deleteBackward, each sending EditingChanged; "\n" is the return key.
// A tap gives the field the focus.
// The field holds valid UTF-8 without control characters, whatever comes in: typed, pasted,
// composed by an input method, set in code or by the storyboard, or sent by the driver. The
// rest is dropped (printableUtf8) before the delegate is asked; input of nothing else changes
// nothing.
// Storyboard keys: "text", "placeholder", "font", "textColor", "textAlignment", "borderStyle"
// ("none"/"line"/"bezel"/"roundedRect"), plus Control's.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {});
    ~TextField() override;
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    std::string text() const { return text_; }
    void setText(const std::optional<std::string>& text);
    std::optional<std::string> placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);

    std::weak_ptr<TextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // Focus. Each asks the delegate first and answers whether the focus changed as asked.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    bool isEditing() const { return isFirstResponder(); }
    // The field that has the focus, if any.
    static std::shared_ptr<TextField> currentFirstResponder();
    static TextField* currentFirstResponderField();

    // Told whenever the focus moves to a field (or away from all, with none), so the
    // desktop's input method can follow it.
    using FocusObserver = std::function<void(TextField* focused)>;
    static void setFocusObserver(FocusObserver observer);

    // Typed input, at the end of the text; it ends any composition.
    void insertText(const std::string& typed);
    void deleteBackward();

    // What an input method is composing (pinyin, say): shown underlined after the text, not
    // part of it until the composed text arrives through insertText.
    const std::string& markedText() const { return markedText_; }
    void setMarkedText(const std::string& text);

    void touchesEnded(const Touch& touch) override;
    void drawContent(cairo_t* cr) const override;
    std::string displayedText() const override { return text_; }
    std::string className() const override { return "TextField"; }
    void configure(const Value& attributes) override;

private:
    bool replace(TextRange range, std::size_t byteStart, const std::string& replacement);
    void returnKey();
    static void focusChanged();

    std::string text_;
    std::string markedText_;
    std::optional<std::string> placeholder_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace platform
