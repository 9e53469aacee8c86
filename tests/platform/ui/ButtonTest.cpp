/*
 * Drives a Button by calling its touch methods directly. The tests check how titles, colours and
 * images follow its selected, highlighted and enabled states, which control events it sends for
 * taps, drags and cancels, and how it lays out its image and title. The fixture places a 100 x 40
 * button at (100, 100) inside a 320 x 568 root. Through watch, it records each event sent as a
 * short name in `sent`, so a test compares the event order as a list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

class ButtonTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        root = View::make(Rect(0, 0, 320, 568));
        button = View::make<Button>(Rect(100, 100, 100, 40));
        root->addSubview(button);
    }

    // Only locationInWindow is set; the other Touch fields keep their defaults.
    Touch at(double x, double y) {
        Touch t;
        t.locationInWindow = {x, y};
        return t;
    }

    // The events the button sends, by name.
    void watch(Control& control) {
        // There is one target per event, so a single touch that sends several events records them
        // in the order they were sent.
        const std::pair<unsigned, const char*> names[] = {{ControlEventTouchDown, "down"},
                                                          {ControlEventTouchUpInside, "upInside"},
                                                          {ControlEventTouchUpOutside, "upOutside"},
                                                          {ControlEventTouchCancel, "cancel"},
                                                          {ControlEventValueChanged, "value"}};
        for (const auto& [event, name] : names) {
            // The name is copied into the lambda as a std::string, so each target holds its own
            // label.
            control.addTarget([this, n = std::string(name)](Control&) { sent.push_back(n); }, event);
        }
    }

    std::shared_ptr<View> root;
    std::shared_ptr<Button> button;
    std::vector<std::string> sent;
};

// Serves as a superview that counts the touches forwarded to it, for the disabled-button test.
class TouchRecorder : public View {
public:
    using View::View;
    int began = 0, ended = 0;
    void touchesBegan(const Touch&) override { ++began; }
    void touchesEnded(const Touch&) override { ++ended; }
};

}  // namespace

// Only the normal title is set at first, so every state combination below must fall back to it.
TEST_F(ButtonTest, TitlesFallBackToSelectedThenNormal) {
    button->setTitle("开始监控");
    struct Case {
        bool selected, highlighted, enabled;
        const char* expected;
    };
    const Case onlyNormal[] = {{false, false, true, "开始监控"},
                               {true, false, true, "开始监控"},
                               {false, true, true, "开始监控"},
                               {false, false, false, "开始监控"}};
    for (const auto& c : onlyNormal) {
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        EXPECT_EQ(button->currentTitle(), c.expected);
    }

    button->setTitle("停止监控", ControlStateSelected);
    button->setTitle("按下", ControlStateHighlighted);
    button->setTitle("不可用", ControlStateDisabled);
    // Once each state has a title, selected outranks highlighted when both hold, and disabled
    // picks the disabled title.
    const Case mixed[] = {{false, false, true, "开始监控"},
                          {true, false, true, "停止监控"},
                          {false, true, true, "按下"},
                          {true, true, true, "停止监控"},
                          {false, false, false, "不可用"}};
    for (const auto& c : mixed) {
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(button->currentTitle(), c.expected);
        // The label's text and displayedText must track currentTitle, so a state change updates
        // the title on screen and not only the lookup.
        EXPECT_EQ(button->displayedText(), c.expected);
        EXPECT_EQ(button->titleLabel()->text(), c.expected);
    }

    button->setEnabled(true);
    button->setSelected(false);
    button->setHighlighted(false);
    // Clearing the normal title leaves no title at all and hides the label rather than showing an
    // empty one.
    button->setTitle(std::nullopt);
    EXPECT_FALSE(button->currentTitle());
    EXPECT_TRUE(button->titleLabel()->isHidden());
}

TEST_F(ButtonTest, TitleColoursAndImagesFollowTheState) {
    EXPECT_EQ(button->currentTitleColor(), Color::whiteColor());  // custom buttons: white
    button->setTitleColor(Color::blackColor());
    button->setTitleColor(Color::redColor(), ControlStateSelected);
    auto normal = Image::filled(4, 4, Color::blackColor());
    auto selected = Image::filled(8, 8, Color::whiteColor());
    button->setImage(normal);
    button->setImage(selected, ControlStateSelected);
    button->setBackgroundImage(normal, ControlStateHighlighted);
    EXPECT_EQ(button->currentImage(), normal);
    EXPECT_EQ(button->currentBackgroundImage(), nullptr);
    button->setSelected(true);
    EXPECT_EQ(button->currentTitleColor(), Color::redColor());
    EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
    EXPECT_EQ(button->currentImage(), selected);
    EXPECT_EQ(button->imageView()->image(), selected);
    button->setSelected(false);
    button->setHighlighted(true);
    EXPECT_EQ(button->currentBackgroundImage(), normal);
    // Highlighted has no title colour of its own, so it falls back to the normal black.
    EXPECT_EQ(button->currentTitleColor(), Color::blackColor());
}

TEST_F(ButtonTest, TapSendsTouchUpInsideAndDragAwaySendsOutside) {
    watch(*button);
    Touch inside = at(150, 120);
    // (150, 120) lies inside the button's frame, 100 to 200 across and 100 to 140 down in root
    // coordinates; touching down there highlights it.
    button->touchesBegan(inside);
    EXPECT_TRUE(button->isHighlighted());
    button->touchesEnded(inside);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(sent, (std::vector<std::string>{"down", "upInside"}));

    sent.clear();
    button->touchesBegan(inside);
    // y = 400 is far below the frame, so moving there drops the highlight and the end counts as
    // outside.
    button->touchesMoved(at(150, 400));
    EXPECT_FALSE(button->isHighlighted());
    button->touchesEnded(at(150, 400));
    EXPECT_EQ(sent, (std::vector<std::string>{"down", "upOutside"}));

    sent.clear();
    button->touchesBegan(inside);
    // A cancelled touch sends only cancel and never an up event.
    button->touchesCancelled(inside);
    EXPECT_EQ(sent, (std::vector<std::string>{"down", "cancel"}));
}

TEST_F(ButtonTest, DisabledControlPassesTouchesToItsSuperview) {
    auto parent = View::make<TouchRecorder>(Rect(0, 0, 320, 568));
    // Adding the button to parent makes parent its superview, the view that must receive the
    // forwarded touches.
    parent->addSubview(button);
    watch(*button);
    // The button is disabled before any touch, so neither down nor up is sent, and began and ended
    // each reach the parent once.
    button->setEnabled(false);
    button->touchesBegan(at(150, 120));
    button->touchesEnded(at(150, 120));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(parent->began, 1);
    EXPECT_EQ(parent->ended, 1);
}

TEST_F(ButtonTest, TargetsCanBeRemovedAndSentDirectly) {
    int taps = 0, values = 0;
    // addTarget returns an id, used later with removeTarget.
    auto id = button->addTarget(
        [&](Control& sender) {
            EXPECT_EQ(&sender, button.get());
            ++taps;
        },
        ControlEventTouchUpInside);
    // A target registered for several events is called once per send even when the sent mask
    // matches more than one of them: values goes to 1, then 2, not 3.
    button->addTarget([&](Control&) { ++values; }, ControlEventValueChanged | ControlEventTouchUpInside);
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(values, 1);
    button->removeTarget(id);
    button->sendActionsForControlEvents(ControlEventTouchUpInside | ControlEventValueChanged);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(values, 2);
    // allControlEvents is the union of the masks of the targets still registered, here only the
    // second one.
    EXPECT_EQ(button->allControlEvents(), unsigned(ControlEventValueChanged | ControlEventTouchUpInside));
    EXPECT_EQ(Control::controlEventNamed("touchUpInside"), ControlEventTouchUpInside);
    // controlEventNamed takes the camel-case event name and gives none for a name it does not
    // know.
    EXPECT_FALSE(Control::controlEventNamed("tap"));
}

TEST_F(ButtonTest, HitTestLandsOnTheButtonNotItsTitle) {
    button->setTitle("设置");
    button->layoutIfNeeded();
    // After layout the title label lies over this point, yet the hit goes to the button itself.
    EXPECT_EQ(root->hitTest({150, 120}), button);
}

TEST_F(ButtonTest, LayoutCentresImageAndTitleTogether) {
    button->setImage(Image::filled(20, 20, Color::blackColor()));
    button->setTitle("取消");
    button->layoutIfNeeded();
    Rect image = button->imageView()->frame();
    Rect title = button->titleLabel()->frame();
    EXPECT_EQ(image.size, (Size{20, 20}));
    // The image ends where the title starts, and the gap left of the image equals the gap right of
    // the title within the 100-point width, so the pair is centred as one unit.
    EXPECT_EQ(image.maxX(), title.minX());
    EXPECT_NEAR(image.minX() - 0, 100 - title.maxX(), 1e-9);
    // 20 is half the 40-point height, in the button's own coordinates.
    EXPECT_NEAR(image.midY(), 20, 1e-9);
    EXPECT_NEAR(title.midY(), 20, 1e-9);

    // A new font re-lays the title out.
    double before = title.width();
    button->titleLabel()->setFont(Font::systemFontOfSize(30));
    button->layoutIfNeeded();
    // A 30-point font widens the title, so the laid-out frame must be wider than the one measured
    // with the default font.
    EXPECT_GT(button->titleLabel()->frame().width(), before);
}

TEST_F(ButtonTest, ConfigureSetsTitlesColoursAndFont) {
    // Colours are accepted as a hex string or as an RGBA array. "selected": true also sets the
    // button's state, so currentTitle reports the selected title.
    button->configure(Value::fromJson(R"({"title":"开始监控","titleColor":"#000000","selectedTitle":"停止监控",
        "selectedTitleColor":[1,0,0,1],"font":{"size":20,"bold":true},"selected":true})"));
    EXPECT_EQ(button->titleForState(ControlStateNormal), "开始监控");
    EXPECT_EQ(button->currentTitle(), "停止监控");
    EXPECT_EQ(button->currentTitleColor(), Color::redColor());
    EXPECT_EQ(button->titleColorForState(ControlStateNormal), Color::blackColor());
    // bold: true with size 20 maps to the bold system font of that size.
    EXPECT_EQ(button->titleLabel()->font(), Font::boldSystemFontOfSize(20));
    EXPECT_EQ(button->className(), "Button");
}
