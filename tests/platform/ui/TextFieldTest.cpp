/*
 * Checks text fields for three things: focus moving between fields, edits counted in UTF-16
 * ranges, and input filtering. Focus is a single process-wide holder: `currentFirstResponder` and
 * the focus observer are reached as static members. A recording `Delegate` can refuse beginning,
 * ending or changing. The fixture makes two fields, gives only `field` the delegate, and resigns
 * both on teardown so focus never carries into the next test. Each typed edit asks the delegate
 * before the text changes and sends `ControlEventEditingChanged` only when the text really
 * changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/Animator.h"
#include "platform/ui/TextField.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class Delegate : public TextFieldDelegate {
public:
    // Each flag makes the matching question answer no, so a test can refuse that step.
    bool allowBegin = true, allowEnd = true, allowChange = true;
    std::vector<std::string> calls;
    std::vector<TextRange> ranges;
    bool textFieldShouldBeginEditing(TextField&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    bool textFieldShouldEndEditing(TextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    // Resigning here makes return also ask `textFieldShouldEndEditing`, which is why "shouldEnd"
    // is the last call recorded.
    bool textFieldShouldReturn(TextField& field) override {
        calls.push_back("return");
        field.resignFirstResponder();
        return true;
    }
    // Both the replacement and its range are kept, so tests can check ranges in UTF-16 units.
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) override {
        calls.push_back("change:" + replacement);
        ranges.push_back(range);
        return allowChange;
    }
};

class TextFieldTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        field = View::make<TextField>(Rect(0, 0, 200, 30));
        other = View::make<TextField>(Rect(0, 40, 200, 30));
        delegate = std::make_shared<Delegate>();
        field->setDelegate(delegate);
    }
    void TearDown() override {
        field->resignFirstResponder();
        other->resignFirstResponder();
        VelmoraTest::TearDown();
    }

    std::shared_ptr<TextField> field, other;
    std::shared_ptr<Delegate> delegate;
};

}  // namespace

TEST_F(TextFieldTest, FocusMovesBetweenFieldsWithTheDelegatesConsent) {
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(TextField::currentFirstResponder(), field);

    delegate->allowEnd = false;
    // `other` has no delegate, but `field`'s delegate refuses to end editing, so the focus stays
    // put.
    EXPECT_FALSE(other->becomeFirstResponder());  // the focused field will not let go
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    EXPECT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(TextField::currentFirstResponder(), other);

    delegate->allowBegin = false;
    // `field`'s own delegate refuses to begin, so `field` cannot take the focus.
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_TRUE(other->resignFirstResponder());
    EXPECT_EQ(TextField::currentFirstResponder(), nullptr);
    EXPECT_TRUE(field->resignFirstResponder());  // not focused: nothing to give up
}

TEST_F(TextFieldTest, TypingCountsRangesInUtf16AndSendsEditingChanged) {
    int changes = 0;
    field->addTarget([&](Control&) { ++changes; }, ControlEventEditingChanged);
    field->becomeFirstResponder();
    field->insertText("剑客");
    field->insertText("😀");
    field->insertText("a");
    EXPECT_EQ(field->text(), "剑客😀a");
    // 剑客 is two UTF-16 units, so the emoji goes in at 2; the emoji is a surrogate pair of two
    // units, so "a" goes in at 4.
    EXPECT_EQ(delegate->ranges, (std::vector<TextRange>{{0, 0}, {2, 0}, {4, 0}}));
    field->deleteBackward();
    field->deleteBackward();  // the emoji is one character of two units
    EXPECT_EQ(field->text(), "剑客");
    // Deleting "a" replaces range {4, 1}; deleting the emoji then replaces {2, 2}, both units at
    // once.
    EXPECT_EQ(delegate->ranges[3], (TextRange{4, 1}));
    EXPECT_EQ(delegate->ranges[4], (TextRange{2, 2}));
    // Three inserts and two deletes give five change events.
    EXPECT_EQ(changes, 5);

    delegate->allowChange = false;
    field->insertText("x");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "剑客");
    // A refused change leaves the text unchanged and sends no event.
    EXPECT_EQ(changes, 5);

    field->setText(std::nullopt);
    EXPECT_EQ(field->text(), "");
    field->deleteBackward();  // nothing to delete
    // Neither `setText` nor a delete on empty text sends an event.
    EXPECT_EQ(changes, 5);
}

TEST_F(TextFieldTest, ReturnKeyAsksTheDelegate) {
    field->becomeFirstResponder();
    field->insertText("ab\n");
    // The newline is not stored; it acts as the return key instead.
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(delegate->calls.back(), "shouldEnd");
    EXPECT_NE(std::find(delegate->calls.begin(), delegate->calls.end(), "return"), delegate->calls.end());
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldTest, TapGivesTheFocus) {
    Touch t;
    t.locationInWindow = {50, 15};
    // A touch that begins and ends inside the field gives it the focus.
    field->touchesBegan(t);
    field->touchesEnded(t);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->displayedText(), "");
}

TEST_F(TextFieldTest, DestroyedFieldLosesTheFocus) {
    {
        auto temporary = View::make<TextField>(Rect(0, 0, 10, 10));
        temporary->becomeFirstResponder();
        // The raw-pointer view of the focus is cleared when the focused field is destroyed.
        EXPECT_EQ(TextField::currentFirstResponderField(), temporary.get());
    }
    EXPECT_EQ(TextField::currentFirstResponderField(), nullptr);
}

TEST_F(TextFieldTest, FocusObserverHearsEveryMoveOfTheFocus) {
    std::vector<TextField*> heard;
    TextField::setFocusObserver([&heard](TextField* f) { heard.push_back(f); });
    field->becomeFirstResponder();
    other->becomeFirstResponder();
    other->resignFirstResponder();
    {
        auto temporary = View::make<TextField>(Rect(0, 0, 10, 10));
        temporary->becomeFirstResponder();
    }
    // The lambda writes into a local vector, so it is removed before the test returns.
    TextField::setFocusObserver({});
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[0], field.get());
    // Moving the focus: the old field lets go, then the new one takes it.
    EXPECT_EQ(heard[1], nullptr);
    // Between `heard[1]` and `heard[2]`, `other` gives up and then takes the focus; entry 4 is the
    // temporary field, which no longer exists and is not compared.
    EXPECT_EQ(heard[2], other.get());
    EXPECT_EQ(heard[3], nullptr);
    EXPECT_EQ(heard[5], nullptr);
}

TEST_F(TextFieldTest, CompositionIsShownButNotTextUntilCommitted) {
    field->becomeFirstResponder();
    field->insertText("剑");
    field->setMarkedText("ke");
    // Marked text is shown but is not part of `text()`.
    EXPECT_EQ(field->text(), "剑");
    EXPECT_EQ(field->markedText(), "ke");
    field->insertText("客");
    // Inserting commits the character and clears the marked text.
    EXPECT_EQ(field->text(), "剑客");
    EXPECT_EQ(field->markedText(), "");
    field->setMarkedText("xia");
    field->resignFirstResponder();
    // Resigning drops uncommitted marked text without adding it to the text.
    EXPECT_EQ(field->markedText(), "");
    EXPECT_EQ(field->text(), "剑客");
}

TEST_F(TextFieldTest, ConfigureSetsTextPlaceholderAndFont) {
    field->configure(Value::fromJson(
        R"({"text":"老王","placeholder":"请输入角色名","font":{"size":15},"textColor":"#333333","borderStyle":"roundedRect"})"));
    EXPECT_EQ(field->text(), "老王");
    EXPECT_EQ(field->placeholder(), "请输入角色名");
    EXPECT_EQ(field->font().pointSize(), 15);
    // "#333333" gives a red channel of 0x33 / 255 = 0.2.
    EXPECT_NEAR(field->textColor().red, 0x33 / 255.0, 1e-6);
    EXPECT_EQ(field->borderStyle(), TextBorderStyle::RoundedRect);
}

// Whatever comes in (typed, pasted, from an input method or the driver), a field holds valid
// UTF-8 without control characters: the rest is dropped before the delegate is asked.
TEST_F(TextFieldTest, HoldsValidUtf8WithoutControlCharactersWhateverComesIn) {
    // Each case pairs raw input with what the field should keep, plus a label for failure
    // messages.
    struct Case {
        std::string input, held, what;
    };
    const std::vector<Case> cases = {
        {"小白龙", "小白龙", "CJK"},
        {"😀👍🏽", "😀👍🏽", "emoji, one with a skin tone"},
        {"👨‍👩‍👧", "👨‍👩‍👧", "emoji joined by zero-width joiners"},
        {"é ñ\xc2\xa0z", "é ñ\xc2\xa0z", "Latin letters, blanks and a no-break space"},
        {std::string("小\0白", sizeof("小\0白") - 1), "小白", "NUL"},
        {std::string("\0", 1), "", "NUL alone"},
        {"a\x01\x08\x1b\x1f\x7f"
         "b",
         "ab", "C0 controls and DEL"},
        {"a\tb\rc\fd\ve", "abcde", "tab, carriage return, form feed, vertical tab"},
        {"a\xc2\x80\xc2\x85\xc2\x9f"
         "b",
         "ab", "C1 controls"},
        {"\xff\xfe"
         "ab",
         "ab", "bytes that are never UTF-8"},
        {"a\xe4\xb8", "a", "a sequence cut short at the end"},
        {"\xe4\xb8"
         "b",
         "b", "a sequence cut short before ASCII"},
        {"\x80\xbf"
         "龙",
         "龙", "lone continuation bytes"},
        {"\xc0\xaf"
         "x\xe0\x80\xaf"
         "y",
         "xy", "overlong forms"},
        {"\xed\xa0\x80"
         "x\xed\xbf\xbf",
         "x", "surrogates"},
        {"\xf4\x90\x80\x80"
         "x\xf5\x80\x80\x80",
         "x", "above U+10FFFF"},
        {"龙\xe9\xbe", "龙", "a CJK character cut short after a whole one"},
    };
    for (const auto& c : cases) {
        // The free filter must agree with every path into the field: typing, setting and
        // composing.
        EXPECT_EQ(platform::printableUtf8(c.input), c.held) << c.what;

        field->setText(std::nullopt);
        field->becomeFirstResponder();
        // Only the delegate calls made by this case's single insert are checked.
        delegate->calls.clear();
        field->insertText(c.input);
        EXPECT_EQ(field->text(), c.held) << c.what << ": typed";
        EXPECT_TRUE(platform::isValidUtf8(field->text())) << c.what;
        // The delegate is asked about what the field will hold, or not at all.
        if (c.held.empty())
            EXPECT_TRUE(delegate->calls.empty()) << c.what;
        else
            EXPECT_EQ(delegate->calls, (std::vector<std::string>{"change:" + c.held})) << c.what;

        field->setText(c.input);
        EXPECT_EQ(field->text(), c.held) << c.what << ": set";
        // Composition text passes through the same filter as committed text.
        field->setMarkedText(c.input);
        EXPECT_EQ(field->markedText(), c.held) << c.what << ": composed";
        // Clearing the marked text means the next case does not start in the middle of a
        // composition.
        field->setMarkedText("");
    }
    // Input that is all controls changes nothing and sends nothing; the return key still works.
    field->setText(std::string("剑客"));
    int changes = 0;
    field->addTarget([&](Control&) { ++changes; }, ControlEventEditingChanged);
    // These three characters are all controls, so nothing is left to insert: no change and no
    // event.
    field->insertText("\x01\x7f\xc2\x85");
    EXPECT_EQ(field->text(), "剑客");
    EXPECT_EQ(changes, 0);
    // The control character is dropped, but the newline still acts as return; the field is still
    // focused from the loop, so the delegate resigns it.
    field->insertText("\x01\n");
    EXPECT_FALSE(field->isFirstResponder()) << "the return key";
    EXPECT_EQ(field->text(), "剑客");
    // The storyboard's text goes through the same filter.
    field->configure(Value::fromJson(R"({"text":"老\u0001王\u0085"})"));
    EXPECT_EQ(field->text(), "老王");
}
