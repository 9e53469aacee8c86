/*
 * Checks the tile, score and control views of the tile game by building each one through its
 * factory and reading back frames, colours, fonts and texts. A tile view takes its colours and
 * font from an appearance provider set as its delegate, and it does not keep that provider alive.
 * Without a provider it falls back to light grey with black text. The score view builds its label
 * text from the score value. The control view lays out its buttons according to two flags and
 * sends each tap to a delegate that may be absent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/NSStringZentri.h"
#include "game/TesselControlView.h"
#include "game/TesselScoreView.h"
#include "game/TesselTileAppearanceProvider.h"
#include "game/TesselTileView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "tests/game/TesselViewTestSupport.h"

namespace velmora::test {
namespace {

using platform::Color;
using platform::Rect;

TEST(TesselTileViewTest, ATileWithoutProviderIsLightGreyWithBlackText) {
    // The arguments are position, side, value and corner radius. A side of 48 gives a 48 by 48
    // frame at the given origin, and the label fills the tile's own bounds.
    auto tile = TesselTileView::tileForPosition({6, 60}, 48, 16, 4);
    EXPECT_EQ(tile->frame(), Rect(6, 60, 48, 48));
    EXPECT_EQ(tile->numberLabel()->frame(), Rect(0, 0, 48, 48));
    EXPECT_EQ(tile->numberLabel()->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(tile->numberLabel()->minimumScaleFactor(), 0.5);
    EXPECT_FALSE(tile->numberLabel()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(tile->backgroundColor(), Color::lightGrayColor());
    EXPECT_EQ(tile->numberLabel()->textColor(), Color::blackColor());
    EXPECT_EQ(tile->layer().cornerRadius(), 4);
    // Even without a provider, the label shows the level name for the value, not its digits.
    EXPECT_EQ(tile->numberLabel()->text(), getLevelNameBy(16));
}

// Colours and texts of a tile with the board's provider, by value.
struct Appearance {
    long value;
    Color tile;
    Color text;
    std::string label;
};

TEST(TesselTileViewTest, TheProviderColoursEachValueAndLabelsItWithItsLevelName) {
    // rgb255 divides each component by 255, so the expected colours are fractions compared within
    // expectColorNear's 1e-4 tolerance.
    const Color brown = rgb255(119, 110, 101);
    const std::vector<Appearance> cases = {
        {2, rgb255(228, 214, 198), brown, getLevelNameBy(2)},
        {4, rgb255(254, 234, 121), brown, getLevelNameBy(4)},
        {8, rgb255(254, 208, 9), Color::whiteColor(), getLevelNameBy(8)},
        {4096, rgb255(56, 91, 254), Color::whiteColor(), getLevelNameBy(4096)},
        // Outside the table: white on white, the digits.
        {8192, Color::whiteColor(), Color::whiteColor(), "8192"},
    };
    auto provider = std::make_shared<TesselTileAppearanceProvider>();
    for (const auto& c : cases) {
        // Tags any failure with the value being checked.
        SCOPED_TRACE(c.value);
        auto tile = TesselTileView::tileForPosition({0, 0}, 48, static_cast<unsigned long>(c.value), 4);
        // Colours and font are applied as soon as the delegate is set, without a new value being
        // assigned.
        tile->setDelegate(provider);
        expectColorNear(*tile->backgroundColor(), c.tile);
        expectColorNear(tile->numberLabel()->textColor(), c.text);
        EXPECT_EQ(tile->numberLabel()->text(), c.label);
        // Every case, including the value outside the table, uses the same named bold font at 20
        // points.
        EXPECT_EQ(tile->numberLabel()->font(), platform::Font::fontWithName("HelveticaNeue-Bold", 20));
    }
    // Four decimal places, as the table is written: 228 gives 0.8941.
    EXPECT_FLOAT_EQ(provider->tileColorForValue(2).red, 0.8941f);
    EXPECT_NE(getLevelNameBy(2), "2");  // a name, not digits
}

TEST(TesselTileViewTest, ANewValueRecoloursAndKeepsTheFont) {
    auto provider = std::make_shared<TesselTileAppearanceProvider>();
    auto tile = TesselTileView::tileForPosition({0, 0}, 48, 2, 4);
    tile->setDelegate(provider);
    // A font set directly on the label before the value changes must survive the change.
    tile->numberLabel()->setFont(platform::Font::systemFontOfSize(9));
    // Changing the value to 8 picks up the provider's colour for 8 and its white text.
    tile->setTileValue(8);
    EXPECT_EQ(tile->tileValue(), 8);
    expectColorNear(*tile->backgroundColor(), rgb255(254, 208, 9));
    EXPECT_EQ(tile->numberLabel()->textColor(), Color::whiteColor());
    EXPECT_EQ(tile->numberLabel()->font(), platform::Font::systemFontOfSize(9));
    // The provider is not owned: once it is gone a new value changes the text only.
    provider.reset();
    tile->setTileValue(2);
    // The background keeps the colour for 8, which shows that no default colour is applied once
    // the provider is gone.
    expectColorNear(*tile->backgroundColor(), rgb255(254, 208, 9));
    EXPECT_EQ(tile->numberLabel()->text(), getLevelNameBy(2));
}

TEST(TesselTileViewTest, TheLevelNamesFontIsBoldWithTheirGlyphs) {
    // The font is copied out of a temporary provider, so nothing needs to outlive this line.
    const auto font = TesselTileAppearanceProvider().fontForNumbers();
    EXPECT_TRUE(font.isBold());
    EXPECT_EQ(font.pointSize(), 20);
    EXPECT_EQ(font.familyName(), platform::Font::systemFamily());  // the CJK face
}

TEST(TesselScoreViewTest, DefaultsAndScoreText) {
    // The three nullopt arguments choose the defaults: a white background and the text colour and
    // font of a plain Label, on a 140 by 40 frame.
    auto plain = TesselScoreView::scoreViewWithCornerRadius(3, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(plain->frame(), Rect(0, 0, 140, 40));
    EXPECT_EQ(plain->scoreLabel()->frame(), Rect(0, 0, 140, 40));
    EXPECT_EQ(plain->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(plain->scoreLabel()->textColor(), platform::Label().textColor());
    EXPECT_EQ(plain->scoreLabel()->font(), platform::Label().font());
    EXPECT_EQ(plain->layer().cornerRadius(), 3);
    EXPECT_TRUE(plain->isUserInteractionEnabled());
    // The text is a fixed prefix followed by the score, and the score starts at 0.
    EXPECT_EQ(plain->scoreLabel()->text(), "总分: 0");
    plain->setScore(1234);
    EXPECT_EQ(plain->score(), 1234);
    EXPECT_EQ(plain->scoreLabel()->text(), "总分: 1234");

    // A given colour, text colour and font each replace their default.
    auto dark = TesselScoreView::scoreViewWithCornerRadius(6, Color::darkGrayColor(), Color::whiteColor(),
                                                           platform::Font::fontWithName("HelveticaNeue-Bold", 16));
    EXPECT_EQ(dark->backgroundColor(), Color::darkGrayColor());
    EXPECT_EQ(dark->scoreLabel()->textColor(), Color::whiteColor());
    EXPECT_TRUE(dark->scoreLabel()->font().isBold());
}

// Records each button callback by name, so the order of taps can be checked.
class RecordingControls : public TesselControlViewProtocol {
public:
    void upButtonTapped() override { calls.push_back("up"); }
    void downButtonTapped() override { calls.push_back("down"); }
    void leftButtonTapped() override { calls.push_back("left"); }
    void rightButtonTapped() override { calls.push_back("right"); }
    void resetButtonTapped() override { calls.push_back("reset"); }
    void exitButtonTapped() override { calls.push_back("exit"); }
    std::vector<std::string> calls;
};

// Collects only the direct children that are buttons, in subview order. The test below relies on
// that order.
std::vector<std::shared_ptr<platform::Button>> buttonsOf(const platform::View& view) {
    std::vector<std::shared_ptr<platform::Button>> buttons;
    for (const auto& child : view.subviews()) {
        if (auto button = std::dynamic_pointer_cast<platform::Button>(child)) buttons.push_back(button);
    }
    return buttons;
}

TEST(TesselControlViewTest, ButtonsByFlagsEachTellingTheDelegate) {
    auto receiver = std::make_shared<RecordingControls>();
    // Both flags set to true add the two top buttons and make the view 140 points tall. The
    // nullopt colour leaves a dark grey background.
    auto full = TesselControlView::controlViewWithCornerRadius(6, std::nullopt, true, true, receiver);
    EXPECT_EQ(full->frame(), Rect(0, 0, 230, 140));
    EXPECT_EQ(full->backgroundColor(), Color::darkGrayColor());
    auto buttons = buttonsOf(*full);
    ASSERT_EQ(buttons.size(), 6u);
    // Expected frames in subview order: the four arrow buttons form a cross, and the last two
    // buttons sit at the top corners, 70 by 30 each.
    const std::vector<Rect> frames = {{90, 6, 50, 60},   {90, 74, 50, 60}, {20, 62, 60, 50},
                                      {150, 62, 60, 50}, {0, 0, 70, 30},   {160, 0, 70, 30}};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->frame(), frames[i]) << i;
        // Each simulated tap reaches the delegate straight away, so the recorded calls follow the
        // subview order: up, down, left, right, reset, exit.
        buttons[i]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    }
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"up", "down", "left", "right", "reset", "exit"}));
    EXPECT_EQ(buttons[4]->currentTitle(), "RESET");
    EXPECT_EQ(buttons[5]->currentTitle(), "EXIT");
    EXPECT_EQ(buttons[4]->currentTitleColor(), Color::whiteColor());

    // With both flags false, the view is only 30 points tall and holds a single button. {} passes
    // no delegate.
    auto small = TesselControlView::controlViewWithCornerRadius(6, Color::blackColor(), false, false, {});
    EXPECT_EQ(small->frame(), Rect(0, 0, 230, 30));
    ASSERT_EQ(buttonsOf(*small).size(), 1u);
    buttonsOf(*small)[0]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);  // no delegate: nothing
}

}  // namespace
}  // namespace velmora::test
