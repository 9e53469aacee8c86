/*
 * Game screen that joins the tile engine to the board view and the controls around it. Taps,
 * swipes and on-screen buttons all reach move(), which queues a move on the engine; the engine
 * reports each tile change back through the delegate methods here, which pass it to the board
 * view. A move that changed the board ends in followUp, which spawns the next tile and tests for a
 * win or loss. A finished game shows an alert, tells the game-end listener and uploads the score
 * and highest tile; a failed upload keeps the best values in user defaults, resent on each
 * appearance.
 */
#include "game/TesselNumberTileGameViewController.h"

#include "settings/ShareMessageStep.h"
#include "settings/UIShareView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/NSStringZentri.h"
#include "game/GameNames.h"
#include "leaderboard/CommonSuccessResult.h"
#include "leaderboard/RegisterApi.h"
#include "monitor/MonitorNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/JsonModel.h"
#include "platform/sdk/AdRequest.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

using platform::AlertView;
using platform::Color;
using platform::IndexPath;
using platform::Rect;
using platform::UserDefaults;

namespace {

// Scene identifier looked up in the "MainView" storyboard by the leaderboard button.
constexpr const char* kLeaderboardScene = "BoardListViewController";

// Shared by every controller and empty until setRandomSource fills it.
TesselGameModel::RandomSource& sharedRandomSource() {
    static TesselGameModel::RandomSource source;
    return source;
}

unsigned long platformRandomBelow(unsigned long bound) {
    // A bound of 0 or 1 yields 0 without a call; larger bounds are clamped to the 32-bit range
    // that arc4random_uniform takes.
    if (bound <= 1) return 0;
    return arc4random_uniform(static_cast<std::uint32_t>(std::min<unsigned long>(bound, UINT32_MAX)));
}

using ReplyHandler = std::function<void(const std::optional<std::string>& replyText)>;

// Sends a result under the stored identity to the leaderboard service; exactly one of the
// callbacks runs, on the main thread.
void startRegisterApi(const std::optional<std::string>& score, const std::optional<std::string>& level,
                      const ReplyHandler& success, const std::function<void()>& failure) {
    auto& defaults = UserDefaults::standard();
    auto nick = defaults.stringForKey(kNickKey);
    // Filtered as a typed name is: an older settings file may hold controls the service refuses.
    if (nick) nick = platform::printableUtf8(*nick);
    auto api = std::make_shared<RegisterApi>(defaults.stringForKey(kServerKey), nick, score, level);
    api->start([success](const std::shared_ptr<platform::HttpRequest>& request) { success(request->responseText()); },
               [failure](const std::shared_ptr<platform::HttpRequest>&) { failure(); });
}

std::string rulesMessage() {
    std::string route;
    // Doubles from 2 through 4096, twelve names joined by hyphens into the level route shown in
    // the rules.
    for (std::int64_t value = 2; value <= 4096; value *= 2) {
        if (!route.empty()) route += "-";
        route += getLevelNameBy(value);
    }
    return "滑动中间区域，上、下、左、右四个方向，相邻的两个相同套装会合成高一级套装，以此类推，最终合成" +
           getLevelNameBy(4096) + "套则游戏通关，快来挑战吧。\n套装路线：" + route;
}

// A cached text that already holds at least this much: kept on a failed upload.
bool cacheHoldsAtLeast(const std::string& key, long value) {
    auto cached = UserDefaults::standard().stringForKey(key);
    return isValid(cached) && platform::Value(*cached).integerValue() >= value;
}

// Synchronizes at once so the value is on disk before the app can be closed.
void storeNow(const std::string& key, const std::string& text) {
    auto& defaults = UserDefaults::standard();
    defaults.setObject(platform::Value(text), key);
    defaults.synchronize();
}

}  // namespace

// Creation

std::shared_ptr<TesselNumberTileGameViewController> TesselNumberTileGameViewController::numberTileGameWithDimension(
    unsigned long dimension, unsigned long winThreshold, std::optional<Color> backgroundColor, bool scoreModule,
    bool buttonControls, bool swipeControls) {
    auto screen = std::make_shared<TesselNumberTileGameViewController>();
    // A dimension below 2 becomes 2 and a win value below 8 becomes 8; e.g. dimension 1 gives a 2
    // x 2 board.
    screen->dimension_ = std::max(2ul, dimension);
    screen->threshold_ = std::max(8ul, winThreshold);
    screen->useScoreView_ = scoreModule;
    screen->useControlView_ = buttonControls;
    // The flags above must be set first, because loading the view runs viewDidLoad, which builds
    // the game from them and calls sharedSelf, which needs the make_shared owner made just before.
    auto view = screen->view();  // loads it: viewDidLoad sets up the game
    view->setBackgroundColor(backgroundColor.value_or(Color::whiteColor()));
    // After loading, since the recognizers attach to the loaded view.
    if (swipeControls) screen->setupSwipeControls();
    return screen;
}

void TesselNumberTileGameViewController::setRandomSource(RandomSource source) {
    sharedRandomSource() = std::move(source);
}

// Takes the shared source when one has been set, so setRandomSource affects only controllers
// constructed after it.
TesselNumberTileGameViewController::TesselNumberTileGameViewController()
    : random_(sharedRandomSource() ? sharedRandomSource() : RandomSource(platformRandomBelow)) {
    // The layout is measured from the top of the screen, under the navigation bar.
    setEdgesForExtendedLayout(platform::RectEdgeTop);
}

TesselNumberTileGameViewController::~TesselNumberTileGameViewController() = default;

std::shared_ptr<TesselNumberTileGameViewController> TesselNumberTileGameViewController::sharedSelf() {
    return std::static_pointer_cast<TesselNumberTileGameViewController>(shared_from_this());
}

void TesselNumberTileGameViewController::setupSwipeControls() {
    // Each swipe direction maps to the handler of the matching button, so swipes and buttons move
    // the same way.
    const std::pair<unsigned, void (TesselNumberTileGameViewController::*)()> swipes[] = {
        {platform::SwipeDirectionUp, &TesselNumberTileGameViewController::upButtonTapped},
        {platform::SwipeDirectionDown, &TesselNumberTileGameViewController::downButtonTapped},
        {platform::SwipeDirectionLeft, &TesselNumberTileGameViewController::leftButtonTapped},
        {platform::SwipeDirectionRight, &TesselNumberTileGameViewController::rightButtonTapped},
    };
    // The view holds the recognizers, so they capture the controller weakly and do nothing once it
    // is gone.
    std::weak_ptr<TesselNumberTileGameViewController> weak = sharedSelf();
    for (const auto& swipe : swipes) {
        auto action = swipe.second;
        auto recognizer =
            std::make_shared<platform::SwipeGestureRecognizer>([weak, action](platform::GestureRecognizer&) {
                if (auto self = weak.lock()) (self.get()->*action)();
            });
        recognizer->setDirection(swipe.first);
        recognizer->setNumberOfTouchesRequired(1);
        view()->addGestureRecognizer(recognizer);
    }
}

// Loading

void TesselNumberTileGameViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setTitle(std::string("Korveth2048"));
    setupNavigationItem();
    setupGame();
    // The rules open by themselves only on the first load ever; the flag stays set afterwards.
    if (!UserDefaults::standard().boolForKey(kGameRuleKey)) {
        showRules();
        UserDefaults::standard().setBool(true, kGameRuleKey);
    }
    addBanner();
    const double width = platform::Screen::mainScreen().bounds().width();
    // Rules button at the top right and reset button at the top left, both 50 x 40.
    addTextButton("规则", {width - 60, 74, 50, 40}, &TesselNumberTileGameViewController::ruleButtonPressed);
    addTextButton("重置", {10, 74, 50, 40}, &TesselNumberTileGameViewController::resetButtonPressed);
}

void TesselNumberTileGameViewController::setupNavigationItem() {
    std::weak_ptr<TesselNumberTileGameViewController> weak = sharedSelf();
    auto back = std::make_shared<platform::BarButtonItem>(platform::Image::imageNamed("button_back_normal"),
                                                          platform::BarButtonItemStyle::Plain, [weak] {
                                                              if (auto self = weak.lock()) self->onBackAction();
                                                          });
    back->setTintColor(Color::blackColor());
    navigationItem()->setLeftBarButtonItem(back);
    auto board = std::make_shared<platform::BarButtonItem>("排行榜", platform::BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->boardButtonPressed();
    });
    board->setTintColor(Color::blackColor());
    navigationItem()->setRightBarButtonItem(board);
}

void TesselNumberTileGameViewController::setupGame() {
    const Rect bounds = view()->bounds();
    const double width = bounds.width();
    const double height = bounds.height();
    double total = 0;
    if (useScoreView_) {
        scoreView_ = TesselScoreView::scoreViewWithCornerRadius(6, Color::darkGrayColor(), Color::whiteColor(),
                                                                platform::Font::fontWithName("HelveticaNeue-Bold", 16));
        total += scoreView_->bounds().height() + 10;
    }
    if (useControlView_) {
        controlView_ =
            TesselControlView::controlViewWithCornerRadius(6, Color::blackColor(), true, false, sharedSelf());
        total += controlView_->bounds().height() + 10;
    }
    // Boards above 5 x 5 use a 3-point gap instead of 6 so cells keep more room.
    const double gap = dimension_ > 5 ? 3 : 6;
    const double cells = static_cast<double>(dimension_);
    // The 20-point side margins and all gaps come out of the width; e.g. width 320, dimension 4,
    // gap 6: floor((320 - 40 - 30) / 4) = 62. No cell is narrower than 30, even if the board then
    // overflows.
    const double cellWidth = std::max(30.0, std::floor((width - 40 - gap * (cells + 1)) / cells));
    auto board = TesselGameboardView::gameboardWithDimension(dimension_, cellWidth, gap, 6, Color::blackColor(),
                                                             Color::darkGrayColor());
    total += board->bounds().height();

    // Centres the stack of score view, board and controls vertically, each separated by 10, and
    // starts at 0 when it is taller than the view.
    double y = std::max(0.0, (height - total) / 2);
    if (scoreView_) {
        scoreView_->setFrame(
            {(width - TesselScoreView::kWidth) / 2, y, TesselScoreView::kWidth, TesselScoreView::kHeight});
        view()->addSubview(scoreView_);
        y += scoreView_->bounds().height() + 10;
    }
    const Rect boardBounds = board->bounds();
    // Not centred: the left margin is 20 whatever is left on the right.
    board->setFrame({20, y, boardBounds.width(), boardBounds.height()});
    view()->addSubview(board);
    if (controlView_) {
        y += boardBounds.height() + 10;
        const Rect panel = controlView_->bounds();
        controlView_->setFrame({(width - panel.width()) / 2, y, panel.width(), panel.height()});
        view()->addSubview(controlView_);
    }
    gameboard_ = board;

    model_ = TesselGameModel::gameModelWithDimension(dimension_, threshold_, sharedSelf());
    // Set before the first inserts so the opening tiles come from the same source as later spawns.
    model_->setRandomSource(random_);
    model_->insertAtRandomLocationTileWithValue(2);
    model_->insertAtRandomLocationTileWithValue(2);
}

void TesselNumberTileGameViewController::addBanner() {
    const Rect screen = platform::Screen::mainScreen().bounds();
    // A 50-point banner across the bottom edge of the screen.
    auto banner = std::make_shared<platform::AdBannerView>(Rect(0, screen.height() - 50, screen.width(), 50));
    banner->setAdUnitID(platform::Bundle::main().infoString("AdBannerUnitID"));
    banner->setRootViewController(weak_from_this());
    view()->addSubview(banner);
    banner->loadRequest(platform::AdRequest::request());
}

std::shared_ptr<platform::Button> TesselNumberTileGameViewController::addTextButton(
    const std::string& title, Rect frame, void (TesselNumberTileGameViewController::*action)()) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(Color::blackColor());
    button->setBackgroundColor(Color::clearColor());
    button->setFrame(frame);
    std::weak_ptr<TesselNumberTileGameViewController> weak = sharedSelf();
    button->addTarget(
        [weak, action](platform::Control&) {
            if (auto self = weak.lock()) (self.get()->*action)();
        },
        platform::ControlEventTouchUpInside);
    view()->addSubview(button);
    return button;
}

void TesselNumberTileGameViewController::showRules() {
    std::make_shared<AlertView>(std::string("游戏规则"), rulesMessage(), std::weak_ptr<platform::AlertViewDelegate>(),
                                std::string("确定"))
        ->show();
}

void TesselNumberTileGameViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    resendCachedBest();
}

// Navigation

void TesselNumberTileGameViewController::onBackAction() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void TesselNumberTileGameViewController::boardButtonPressed() {
    auto storyboard = platform::Storyboard::storyboardWithName("MainView");
    // Without the scene the press only logs, so a missing leaderboard screen cannot fail on
    // instantiation.
    if (!storyboard || !storyboard->hasScene(kLeaderboardScene)) {
        platform::DebugConsole::log("TesselNumberTileGameViewController: no leaderboard screen in the storyboard");
        return;
    }
    auto navigation = navigationController();
    if (navigation)
        navigation->pushViewController(storyboard->instantiateViewControllerWithIdentifier(kLeaderboardScene), true);
}

void TesselNumberTileGameViewController::ruleButtonPressed() { showRules(); }

// Moves

void TesselNumberTileGameViewController::upButtonTapped() { move(TesselMoveDirection::Up); }
void TesselNumberTileGameViewController::downButtonTapped() { move(TesselMoveDirection::Down); }
void TesselNumberTileGameViewController::leftButtonTapped() { move(TesselMoveDirection::Left); }
void TesselNumberTileGameViewController::rightButtonTapped() { move(TesselMoveDirection::Right); }

void TesselNumberTileGameViewController::move(TesselMoveDirection direction) {
    std::weak_ptr<TesselNumberTileGameViewController> weak = sharedSelf();
    // Only a move that changed the board leads to followUp, so a blocked move spawns no tile.
    model_->performMoveInDirection(direction, [weak](bool changed) {
        auto self = weak.lock();
        if (self && changed) self->followUp();
    });
}

void TesselNumberTileGameViewController::followUp() {
    std::shared_ptr<AlertView> alert;
    // A win is tested first, and a won game spawns no further tile.
    if (model_->userHasWon()) {
        if (auto delegate = delegate_.lock()) delegate->gameFinishedWithVictory(true, model_->score());
        alert = endAlert("成功啦！", "我靠，你居然成功了，简直碉堡了！！！", kWonAlertTag);
    } else {
        // One draw in ten (a result of 1 out of 0 to 9) spawns a 4, the rest a 2.
        model_->insertAtRandomLocationTileWithValue(random_(10) == 1 ? 4 : 2);
        // A game that goes on shows nothing and uploads nothing.
        if (!model_->userHasLost()) return;
        if (auto delegate = delegate_.lock()) delegate->gameFinishedWithVictory(false, model_->score());
        alert = endAlert("失败啦!", "很遗憾的告诉你，你失败了，不要灰心再来一次！", kLostAlertTag);
    }
    alert->show();
    // Runs after the alert for both a win and a loss, from the engine's board after the move.
    uploadScore();
}

std::shared_ptr<AlertView> TesselNumberTileGameViewController::endAlert(const std::string& title,
                                                                        const std::string& message, int tag) {
    // This screen is the alert's delegate, so its buttons reach clickedButtonAtIndex, which tells
    // the alerts apart by tag.
    auto alert = std::make_shared<AlertView>(title, message, sharedSelf(), std::string("确定"),
                                             std::vector<std::string>{"分享给好友"});
    alert->setTag(tag);
    return alert;
}

bool TesselNumberTileGameViewController::gameIsOver() { return model_->userHasWon() || model_->userHasLost(); }

// Reset

void TesselNumberTileGameViewController::resetButtonPressed() {
    // A finished game resets at once; a running one first asks, and the reset follows from
    // clickedButtonAtIndex.
    if (gameIsOver()) {
        resetButtonTapped();
        return;
    }
    auto alert = std::make_shared<AlertView>(std::string("提示"), std::string("本局尚未结束，确定要重新开始吗？"),
                                             sharedSelf(), std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(kResetAlertTag);
    alert->show();
}

void TesselNumberTileGameViewController::resetButtonTapped() {
    // The views are cleared before the engine refills, because the board view ignores an insert on
    // a cell that still holds a tile.
    gameboard_->reset();
    model_->reset();
    model_->insertAtRandomLocationTileWithValue(2);
    model_->insertAtRandomLocationTileWithValue(2);
}

void TesselNumberTileGameViewController::exitButtonTapped() { dismissViewControllerAnimated(true); }

void TesselNumberTileGameViewController::clickedButtonAtIndex(AlertView& alertView, long buttonIndex) {
    // Only button index 1 acts; with one cancel title and one other title that is the other
    // button: the confirm on the reset alert and the share button on the end alerts.
    if (buttonIndex != 1) return;
    const int tag = alertView.tag();
    if (tag == kResetAlertTag) {
        resetButtonTapped();
    } else if (tag == kLostAlertTag || tag == kWonAlertTag) {
        std::weak_ptr<TesselNumberTileGameViewController> weak = sharedSelf();
        // Sharing opens after kShareDelay and only while the screen still exists.
        platform::RunLoop::main().postAfter(kShareDelay, [weak] {
            if (auto self = weak.lock()) self->showShare();
        });
    }
}

// The engine's reports

void TesselNumberTileGameViewController::scoreChanged(long newScore) {
    // A screen built without a score view just drops score reports.
    if (scoreView_) scoreView_->setScore(newScore);
}

void TesselNumberTileGameViewController::moveTileFromIndexPath(const IndexPath& fromPath, const IndexPath& toPath,
                                                               unsigned long value) {
    gameboard_->moveTileAtIndexPath(fromPath, toPath, value);
}

void TesselNumberTileGameViewController::moveTileOne(const IndexPath& startA, const IndexPath& startB,
                                                     const IndexPath& end, unsigned long value) {
    gameboard_->moveTileOne(startA, startB, end, value);
}

void TesselNumberTileGameViewController::insertTileAtIndexPath(const IndexPath& path, unsigned long value) {
    gameboard_->insertTileAtIndexPath(path, value);
}

// Sharing

void TesselNumberTileGameViewController::showShare() {
    auto self = sharedSelf();
    auto panel = UIShareView::initWithDlegate(self);
    panel->setShareViewDelegate(self);
    panel->show();
}

void TesselNumberTileGameViewController::didSelectAtIndex(UIShareView&, long index) {
    ShareMessageStep::didSelectAtIndex(*this, sharedSelf(), index);
}

void TesselNumberTileGameViewController::didFinishWithResult(platform::MessageComposeViewController& controller,
                                                             int result) {
    ShareMessageStep::didFinishWithResult(controller, result);
}

// The leaderboard

long TesselNumberTileGameViewController::highestTileValue() {
    long level = 0;
    // Reads the engine's board, created if absent; an empty board gives 0.
    for (const auto& cell : model_->gameState()) {
        if (!cell->empty()) level = std::max(level, static_cast<long>(cell->value()));
    }
    return level;
}

void TesselNumberTileGameViewController::uploadScore() {
    // The engine's board after the move: the tile views show a merge's new value only once
    // their slide has ended.
    const long level = highestTileValue();
    const long score = model_->score();
    // A successful upload's reply is ignored; only a failure leaves a trace, in the cache.
    startRegisterApi(
        std::to_string(score), std::to_string(level), [](const std::optional<std::string>&) {},
        [score, level] { cacheBestOnUploadFailure(score, level); });
}

void TesselNumberTileGameViewController::cacheBestOnUploadFailure(long score, long level) {
    // The finished game's score, not the one on the board when the failure comes: the player
    // may have reset or played on in the meantime.
    if (!cacheHoldsAtLeast(kCacheScoreKey, score)) storeNow(kCacheScoreKey, std::to_string(score));
    if (!cacheHoldsAtLeast(kCacheLevelKey, level)) storeNow(kCacheLevelKey, std::to_string(level));
}

void TesselNumberTileGameViewController::resendCachedBest() {
    auto& defaults = UserDefaults::standard();
    auto score = defaults.stringForKey(kCacheScoreKey);
    auto level = defaults.stringForKey(kCacheLevelKey);
    // Sends when either value is present; the missing one goes as an absent field.
    if (!isValid(score) && !isValid(level)) return;
    // A failed resend changes nothing: the pair waits for the next appearance.
    startRegisterApi(score, level, resendCachedBestCompletion, [] {});
}

void TesselNumberTileGameViewController::resendCachedBestCompletion(const std::optional<std::string>& replyText) {
    auto reply = platform::JsonModel::modelFromValue<CommonSuccessResult>(JsonValue(replyText));
    // The cache is cleared only on a reply that parses as a success; any other reply keeps both
    // values for the next appearance.
    if (!reply || !reply->isSuccess()) return;
    storeNow(kCacheScoreKey, "");
    storeNow(kCacheLevelKey, "");
}
