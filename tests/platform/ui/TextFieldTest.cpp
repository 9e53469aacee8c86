#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/TextField.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class Delegate : public TextFieldDelegate {
public:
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
    bool textFieldShouldReturn(TextField& field) override {
        calls.push_back("return");
        field.resignFirstResponder();
        return true;
    }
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
    EXPECT_FALSE(other->becomeFirstResponder());  // the focused field will not let go
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    EXPECT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(TextField::currentFirstResponder(), other);

    delegate->allowBegin = false;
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
    EXPECT_EQ(delegate->ranges, (std::vector<TextRange>{{0, 0}, {2, 0}, {4, 0}}));
    field->deleteBackward();
    field->deleteBackward();  // the emoji is one character of two units
    EXPECT_EQ(field->text(), "剑客");
    EXPECT_EQ(delegate->ranges[3], (TextRange{4, 1}));
    EXPECT_EQ(delegate->ranges[4], (TextRange{2, 2}));
    EXPECT_EQ(changes, 5);

    delegate->allowChange = false;
    field->insertText("x");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "剑客");
    EXPECT_EQ(changes, 5);

    field->setText(std::nullopt);
    EXPECT_EQ(field->text(), "");
    field->deleteBackward();  // nothing to delete
    EXPECT_EQ(changes, 5);
}

TEST_F(TextFieldTest, ReturnKeyAsksTheDelegate) {
    field->becomeFirstResponder();
    field->insertText("ab\n");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(delegate->calls.back(), "shouldEnd");
    EXPECT_NE(std::find(delegate->calls.begin(), delegate->calls.end(), "return"), delegate->calls.end());
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldTest, TapGivesTheFocus) {
    Touch t;
    t.locationInWindow = {50, 15};
    field->touchesBegan(t);
    field->touchesEnded(t);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->displayedText(), "");
}

TEST_F(TextFieldTest, DestroyedFieldLosesTheFocus) {
    {
        auto temporary = View::make<TextField>(Rect(0, 0, 10, 10));
        temporary->becomeFirstResponder();
        EXPECT_EQ(TextField::currentFirstResponderField(), temporary.get());
    }
    EXPECT_EQ(TextField::currentFirstResponderField(), nullptr);
}

TEST_F(TextFieldTest, ConfigureSetsTextPlaceholderAndFont) {
    field->configure(Value::fromJson(
        R"({"text":"老王","placeholder":"请输入角色名","font":{"size":15},"textColor":"#333333","borderStyle":"roundedRect"})"));
    EXPECT_EQ(field->text(), "老王");
    EXPECT_EQ(field->placeholder(), "请输入角色名");
    EXPECT_EQ(field->font().pointSize(), 15);
    EXPECT_NEAR(field->textColor().red, 0x33 / 255.0, 1e-6);
    EXPECT_EQ(field->borderStyle(), TextBorderStyle::RoundedRect);
}
