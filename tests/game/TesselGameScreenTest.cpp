/*
 * Tests of the tile game screen, TesselNumberTileGameViewController, run through the
 * GameScreenTest fixture. Screens come from makeScreen or openGame, and setBoard writes rows into
 * the engine. Swipes or window touches drive moves, random->next scripts the spawn draws (value
 * choice, row, section), and advance moves time on so animations and delayed actions run. The
 * tests check the factory's clamping and the layout on a 320×568 screen. They check the rules
 * alert, kept once per installation in UserDefaults, and that engine reports reach the score and
 * tile views in the same pass as the gesture. They also cover the reset, win and loss alerts with
 * the delegate's report, the delayed share panel and the navigation buttons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/NSStringZentri.h"
#include "game/GameNames.h"
#include "platform/sdk/AdBannerView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "settings/UIShareView.h"
#include "tests/game/TesselGameScreenTestSupport.h"

namespace velmora::test {
namespace {

using platform::Rect;

// Looks only at the view's direct subviews and returns the first button with that title, or
// nullptr.
std::shared_ptr<platform::Button> buttonTitled(const platform::View& view, const std::string& title) {
    for (const auto& child : view.subviews()) {
        auto button = std::dynamic_pointer_cast<platform::Button>(child);
        if (button && button->currentTitle() == title) return button;
    }
    return nullptr;
}

TEST_F(GameScreenTest, FactoryClampsDimensionAndThreshold) {
    struct Case {
        unsigned long dimension, threshold, expectedDimension, expectedThreshold;
    };
    // A dimension below 2 becomes 2 and a threshold below 8 becomes 8, as 0, 1 and 5 show. A
    // threshold of 9 is kept, so it need not be a power of two. The screen, its model and its
    // board all agree on the clamped values.
    for (const auto& c :
         std::vector<Case>{{0, 0, 2, 8}, {1, 8, 2, 8}, {2, 5, 2, 8}, {3, 9, 3, 9}, {5, 4096, 5, 4096}}) {
        auto made = makeScreen(c.dimension, c.threshold);
        EXPECT_EQ(made->dimension(), c.expectedDimension) << c.dimension;
        EXPECT_EQ(made->threshold(), c.expectedThreshold) << c.threshold;
        EXPECT_EQ(made->model()->dimension(), c.expectedDimension);
        EXPECT_EQ(made->model()->winValue(), c.expectedThreshold);
        EXPECT_EQ(made->gameboard()->dimension(), c.expectedDimension);
    }
    // With all three flags false, the screen has a white background, no score view and no gesture
    // recognizers.
    auto plain =
        TesselNumberTileGameViewController::numberTileGameWithDimension(5, 4096, std::nullopt, false, false, false);
    EXPECT_EQ(plain->view()->backgroundColor(), platform::Color::whiteColor());
    EXPECT_FALSE(plain->scoreView());
    EXPECT_TRUE(plain->view()->gestureRecognizers().empty());
}

TEST_F(GameScreenTest, FiveByFiveBoardOnA320By568ScreenWithItsButtonsBarsAndBanner) {
    screen = makeScreen();
    EXPECT_EQ(screen->view()->bounds(), Rect(0, 0, 320, 568));
    platform::OverlayPanel::removeAllPanelsForTesting();
    // The push places the screen inside the navigation controller, where the frames below are
    // measured.
    navigation->pushViewController(screen, false);
    // Measured from the top of the screen, as the phone lays them out: the view reaches under the
    // navigation bar.
    EXPECT_EQ(screen->edgesForExtendedLayout(), platform::RectEdgeTop);
    EXPECT_EQ(screen->view()->frame(), Rect(0, 0, 320, 568));
    EXPECT_EQ(screen->scoreView()->frame(), Rect(90, 121, 140, 40));
    // The 140-wide score box at x 90 is centred on 320. The board starts 10 points below the score
    // box's bottom edge at 161.
    EXPECT_EQ(screen->gameboard()->frame(), Rect(20, 171, 276, 276));
    auto onScreen = [](const std::shared_ptr<platform::View>& v) { return v->convertRectTo(v->bounds(), nullptr); };
    EXPECT_EQ(onScreen(screen->scoreView()), Rect(90, 121, 140, 40));
    EXPECT_EQ(onScreen(screen->gameboard()), Rect(20, 171, 276, 276));
    EXPECT_EQ(screen->gameboard()->tileSideLength(), 48);
    EXPECT_EQ(screen->scoreView()->scoreLabel()->text(), "总分: 0");
    EXPECT_EQ(screen->scoreView()->backgroundColor(), platform::Color::darkGrayColor());
    EXPECT_FALSE(screen->controlView());
    EXPECT_EQ(screen->title(), "Korveth2048");
    EXPECT_EQ(screen->view()->gestureRecognizers().size(), 4u);

    auto left = screen->navigationItem()->leftBarButtonItem();
    auto right = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->image());
    EXPECT_EQ(left->tintColor(), platform::Color::blackColor());
    EXPECT_EQ(right->title(), "排行榜");
    EXPECT_EQ(right->tintColor(), platform::Color::blackColor());

    auto rules = buttonTitled(*screen->view(), "规则");
    auto reset = buttonTitled(*screen->view(), "重置");
    ASSERT_TRUE(rules && reset);
    EXPECT_EQ(rules->frame(), Rect(260, 74, 50, 40));
    EXPECT_EQ(reset->frame(), Rect(10, 74, 50, 40));
    EXPECT_EQ(onScreen(rules), Rect(260, 74, 50, 40));
    EXPECT_EQ(onScreen(reset), Rect(10, 74, 50, 40));
    // Just below the 64-point bar, above the score box.
    EXPECT_GE(onScreen(reset).minY(), navigation->navigationBar()->frame().maxY());
    EXPECT_LE(onScreen(reset).maxY(), onScreen(screen->scoreView()).minY());
    EXPECT_EQ(rules->currentTitleColor(), platform::Color::blackColor());

    // Finds the banner among the direct subviews and notes its index and the board's, so their
    // order can be compared.
    std::shared_ptr<platform::AdBannerView> banner;
    size_t bannerIndex = 0, boardIndex = 0;
    const auto& children = screen->view()->subviews();
    for (size_t i = 0; i < children.size(); ++i) {
        if (auto found = std::dynamic_pointer_cast<platform::AdBannerView>(children[i]))
            banner = found, bannerIndex = i;
        if (children[i] == screen->gameboard()) boardIndex = i;
    }
    ASSERT_TRUE(banner);
    // Taken from the screen: at its bottom, where the view has it too; it covers nothing.
    EXPECT_EQ(banner->frame(), Rect(0, 518, 320, 50));
    EXPECT_EQ(onScreen(banner), Rect(0, 518, 320, 50));
    for (const auto& other :
         std::vector<std::shared_ptr<platform::View>>{screen->gameboard(), screen->scoreView(), rules, reset})
        EXPECT_LE(onScreen(other).maxY(), onScreen(banner).minY());
    EXPECT_LE(onScreen(screen->gameboard()).maxY(), 518 - 50) << "well clear of the banner";
    // The banner comes after the board among the subviews.
    EXPECT_GT(bannerIndex, boardIndex);
    EXPECT_TRUE(banner->hasAd());
    EXPECT_FALSE(banner->adUnitID().empty());
}

TEST_F(GameScreenTest, CellWidthsForLargerBoards) {
    struct Case {
        unsigned long dimension;
        double cellWidth, padding;
    };
    // Cell width and padding shrink as the board grows. The numbers fit n cells plus n+1 paddings:
    // 9 gives 9×30 + 10×3 = 300 and ends exactly at 320, while 10 gives 333 and ends at 353.
    for (const auto& c : std::vector<Case>{{6, 43, 3}, {8, 31, 3}, {9, 30, 3}, {10, 30, 3}, {4, 62, 6}}) {
        auto made = makeScreen(c.dimension);
        EXPECT_EQ(made->gameboard()->tileSideLength(), c.cellWidth) << c.dimension;
        EXPECT_EQ(made->gameboard()->padding(), c.padding) << c.dimension;
        EXPECT_EQ(made->gameboard()->frame().minX(), 20);
    }
    // From dimension 10 on the board runs past the right edge.
    EXPECT_GT(makeScreen(10)->gameboard()->frame().maxX(), 320);
    EXPECT_LE(makeScreen(9)->gameboard()->frame().maxX(), 320);
}

TEST_F(GameScreenTest, RulesAlertOncePerInstallationAndOnTheRulesButton) {
    auto first = makeScreen();
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "游戏规则");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    std::string route;
    // The route joins the level names of 2, 4 and so on up to 4096, twelve values in all, with
    // hyphens.
    for (long value = 2; value <= 4096; value *= 2) route += (route.empty() ? "" : "-") + getLevelNameBy(value);
    EXPECT_EQ(alert->message(),
              "滑动中间区域，上、下、左、右四个方向，相邻的两个相同套装会合成高一级套装，以此类推，最终合成" +
                  getLevelNameBy(4096) + "套则游戏通关，快来挑战吧。\n套装路线：" + route);
    // The key is already set while the alert is showing, before it is dismissed.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kGameRuleKey));
    alert->clickButtonAtIndex(0);

    // The next creation, after a restart, shows none.
    platform::UserDefaults::standard().synchronize();
    // Synchronizing and then resetting the standard defaults stands in for a restart, so the key
    // must have been written out to be read back.
    platform::UserDefaults::resetStandardForTesting();
    makeScreen();
    EXPECT_FALSE(frontAlert());

    // The rules button of the first screen still opens the alert, whatever the key holds.
    buttonTitled(*first->view(), "规则")->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->title(), "游戏规则");
}

TEST_F(GameScreenTest, TwoTilesAtLoadAndTheReportsHandedOnOneForOne) {
    openGame();
    EXPECT_EQ(tileCount(), 2);
    EXPECT_EQ(screen->gameboard()->boardTiles().size(), 2u);
    setBoard({{2, 2, 0, 0, 0}});
    random->next = {0, 0, 4};  // r = 0: a 2, at row 0, section 4
    // Sliding 2 and 2 left merges them into a 4 at (0,0) and scores 4; the scripted spawn then
    // lands at (0,4).
    swipe(platform::SwipeDirectionLeft);
    // In the same pass as the gesture: the engine moved, the views follow.
    EXPECT_EQ(screen->model()->score(), 4);
    EXPECT_EQ(screen->scoreView()->scoreLabel()->text(), "总分: 4");
    EXPECT_EQ(screen->gameboard()->boardTiles().size(), 2u);
    EXPECT_TRUE(screen->gameboard()->boardTiles().count(cell(0, 4)));
    EXPECT_EQ(screen->model()->tileForIndexPath(cell(0, 4))->value(), 2u);
    // The map of tile views already holds the new cell before any time passes, but the merged
    // tile's view shows 4 only after the animation runs.
    advance(1.0);
    EXPECT_EQ(screen->gameboard()->boardTiles().at(cell(0, 0))->tileValue(), 4);
}

TEST_F(GameScreenTest, ADragAcrossTheScreenMovesTheEngineInTheSamePass) {
    openGame();
    setBoard({{0, 0, 0, 0, 2}});
    // r = 0: a 2, at row 4, section 4.
    random->next = {0, 4, 4};
    // A drag of 140 points to the left with little vertical drift must count as a left swipe.
    window->touchBegan({240, 300});
    window->touchMoved({200, 302});
    window->touchMoved({120, 304});
    window->touchEnded({100, 305});
    // No run-loop pass in between.
    EXPECT_EQ(screen->model()->tileForIndexPath(cell(0, 0))->value(), 2u);
    EXPECT_FALSE(screen->model()->tileForIndexPath(cell(0, 0))->empty());
    EXPECT_EQ(tileCount(), 2);
}

TEST_F(GameScreenTest, AFourSpawnsWhenTheDrawIsOne) {
    openGame();
    setBoard({{2, 0, 0, 0, 0}});
    random->next = {1, 0, 0};  // r = 1: a 4, at row 0, section 0
    swipe(platform::SwipeDirectionRight);
    EXPECT_EQ(screen->model()->tileForIndexPath(cell(0, 4))->value(), 2u);  // the moved tile
    EXPECT_EQ(tileCount(), 2);
    bool four = false;
    // Any cell holding a 4 is the spawned tile, since the board had only a 2.
    for (const auto& c : screen->model()->gameState()) four = four || (!c->empty() && c->value() == 4);
    EXPECT_TRUE(four);
}

TEST_F(GameScreenTest, AMoveThatChangesNothingSpawnsAndShowsNothing) {
    openGame();
    setBoard({{2, 4, 0, 0, 0}});
    // The 2 and the 4 already sit at the left edge, so the move changes nothing.
    swipe(platform::SwipeDirectionLeft);
    advance(1.0);
    EXPECT_EQ(tileCount(), 2);
    EXPECT_FALSE(frontAlert());
}

TEST_F(GameScreenTest, ResetAsksDuringPlayAndNotOnceTheGameIsOver) {
    openGame();
    setBoard({{2, 4, 8, 0, 0}});
    auto reset = buttonTitled(*screen->view(), "重置");
    reset->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto ask = frontAlert();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->tag(), TesselNumberTileGameViewController::kResetAlertTag);
    EXPECT_EQ(ask->title(), "提示");
    EXPECT_EQ(ask->message(), "本局尚未结束，确定要重新开始吗？");
    EXPECT_EQ(ask->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(ask->buttonTitleAtIndex(1), "确定");
    // Index 0 cancels and keeps the three tiles. Index 1 confirms, leaving two fresh tiles and a
    // score of 0.
    ask->clickButtonAtIndex(0);
    EXPECT_EQ(tileCount(), 3);

    reset->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    frontAlert()->clickButtonAtIndex(1);
    EXPECT_EQ(tileCount(), 2);
    EXPECT_EQ(screen->model()->score(), 0);
    advance(1.0);
    // Once the animations have run, exactly two tile views remain on the board.
    EXPECT_EQ(tileViewsOn(*screen->gameboard()).size(), 2u);

    // A lost game resets at once.
    setBoard(boardWithTopRow({32, 64, 32, 64, 32}));
    ASSERT_TRUE(screen->model()->userHasLost());
    reset->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(frontAlert());
    EXPECT_EQ(tileCount(), 2);
}

TEST_F(GameScreenTest, ResetDuringSlidesLeavesOnlyTheNewTiles) {
    openGame();
    setBoard({{2, 2, 4, 4, 0}, {0, 0, 0, 8, 8}});
    // The reset comes while the merges' slides are still running. After they end, only the two new
    // tile views remain, with none left over from the slides.
    swipe(platform::SwipeDirectionLeft);
    screen->resetButtonTapped();
    advance(1.0);
    EXPECT_EQ(tileViewsOn(*screen->gameboard()).size(), 2u);
    EXPECT_EQ(screen->gameboard()->boardTiles().size(), 2u);
    EXPECT_EQ(tileCount(), 2);
}

TEST_F(GameScreenTest, BackReturnsToTheMainScreenPastAnyScreensBelow) {
    auto identity = std::make_shared<platform::ViewController>();
    navigation->pushViewController(identity, false);
    openGame();
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    // Back pops to the root screen, past the screen pushed below the game.
    screen->navigationItem()->leftBarButtonItem()->perform();
    advance(1.0);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The game is kept for the next push.
    EXPECT_EQ(tileCount(), 2);
}

class RecordingGameDelegate : public TesselNumberTileGameProtocol {
public:
    // Records each ending as "won" or "lost" followed by the score.
    void gameFinishedWithVictory(bool didWin, long score) override {
        endings.push_back((didWin ? "won " : "lost ") + std::to_string(score));
    }
    std::vector<std::string> endings;
};

TEST_F(GameScreenTest, TheMoveThatFormsTheWinningTileShowsTheWinAlertAndSpawnsNothing) {
    openGame();
    auto delegate = std::make_shared<RecordingGameDelegate>();
    screen->setDelegate(delegate);
    // 2048 and 2048 merge into the winning 4096, which also scores 4096. The tile count of two
    // shows that nothing spawned after the winning move.
    setBoard({{2048, 2048, 0, 0, 0}, {2, 0, 0, 0, 0}});
    swipe(platform::SwipeDirectionLeft);
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), TesselNumberTileGameViewController::kWonAlertTag);
    EXPECT_EQ(alert->title(), "成功啦！");
    EXPECT_EQ(alert->message(), "我靠，你居然成功了，简直碉堡了！！！");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "分享给好友");
    EXPECT_EQ(tileCount(), 2);
    EXPECT_EQ(delegate->endings, std::vector<std::string>{"won 4096"});
    alert->clickButtonAtIndex(0);

    // Play goes on: every later move that changes the board wins again, without a spawn.
    advance(1.0);
    // Moving down shifts both tiles, so the board changes and the win is reported again, still
    // without a spawn.
    swipe(platform::SwipeDirectionDown);
    ASSERT_TRUE(frontAlert());
    EXPECT_EQ(frontAlert()->tag(), TesselNumberTileGameViewController::kWonAlertTag);
    EXPECT_EQ(tileCount(), 2);
    EXPECT_EQ(delegate->endings.size(), 2u);
}

TEST_F(GameScreenTest, TheMoveThatFillsTheLastCellForGoodShowsTheLossAlert) {
    openGame();
    auto delegate = std::make_shared<RecordingGameDelegate>();
    screen->setDelegate(delegate);
    setBoard(boardWithTopRow({128, 256, 1024, 1024, 512}));
    // Left merges 1024 and 1024 into 2048 and scores 2048. After the spawn the board has no move
    // left, so the game is lost.
    swipe(platform::SwipeDirectionLeft);
    ASSERT_TRUE(screen->model()->userHasLost());
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), TesselNumberTileGameViewController::kLostAlertTag);
    EXPECT_EQ(alert->title(), "失败啦!");
    EXPECT_EQ(alert->message(), "很遗憾的告诉你，你失败了，不要灰心再来一次！");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "分享给好友");
    EXPECT_EQ(delegate->endings, std::vector<std::string>{"lost 2048"});
    // "确定" only closes it.
    alert->clickButtonAtIndex(0);
    // Two seconds later no overlay panel is left, so closing with index 0 brings no share panel.
    advance(2.0);
    EXPECT_TRUE(platform::OverlayPanel::visiblePanels().empty());
}

TEST_F(GameScreenTest, ShareComesOneSecondAfterTheEndAlertCloses) {
    openGame();
    setBoard(boardWithTopRow({128, 256, 1024, 1024, 512}));
    swipe(platform::SwipeDirectionLeft);
    ASSERT_TRUE(frontAlert());
    // Index 1 asks for sharing.
    frontAlert()->clickButtonAtIndex(1);
    auto sharePanelShown = [this] {
        for (const auto& child : window->subviews())
            if (std::dynamic_pointer_cast<UIShareView>(child)) return true;
        return false;
    };
    // The share panel, a direct subview of the window, must be absent at 0.9 seconds and present
    // by 1.1.
    advance(0.9);
    EXPECT_FALSE(sharePanelShown());
    advance(0.2);
    EXPECT_TRUE(sharePanelShown());
}

TEST_F(GameScreenTest, TheLeaderboardButtonPushesTheLeaderboardScene) {
    openGame();
    // The right bar button must push a screen above the game, and the log must not hold the
    // message for a missing leaderboard screen.
    screen->navigationItem()->rightBarButtonItem()->perform();
    advance(1.0);
    ASSERT_NE(navigation->topViewController(), screen);
    EXPECT_FALSE(logged("no leaderboard screen"));
}

}  // namespace
}  // namespace velmora::test
