#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/TesselControlView.h"
#include "game/TesselControlViewProtocol.h"
#include "game/TesselGameModel.h"
#include "game/TesselGameModelProtocol.h"
#include "game/TesselGameboardView.h"
#include "game/TesselNumberTileGameProtocol.h"
#include "game/TesselScoreView.h"
#include "platform/sdk/AdBannerView.h"
#include "platform/sdk/MessageComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"
#include "settings/ShareViewDelegate.h"

// The mini-game's screen, "Korveth2048": the score box and the board over the engine, swipes
// as moves, a spawn or the end-of-game alert after every move that changed the board, the
// upload of every finished game, and the best result the service has not yet accepted,
// sent again each time the screen appears.
class TesselNumberTileGameViewController : public platform::ViewController,
                                           public TesselGameModelProtocol,
                                           public TesselControlViewProtocol,
                                           public platform::AlertViewDelegate,
                                           public ShareViewDelegate,
                                           public platform::MessageComposeViewControllerDelegate {
public:
    using RandomSource = TesselGameModel::RandomSource;

    // A screen whose view is loaded and laid out. The dimension is at least 2, the winning
    // value at least 8; a missing colour gives white.
    static std::shared_ptr<TesselNumberTileGameViewController> numberTileGameWithDimension(
        unsigned long dimension, unsigned long winThreshold, std::optional<platform::Color> backgroundColor,
        bool scoreModule, bool buttonControls, bool swipeControls);
    // The random numbers of screens made from now on: spawn cells and the value of each
    // spawn. None: the platform's.
    static void setRandomSource(RandomSource source);

    TesselNumberTileGameViewController();
    ~TesselNumberTileGameViewController() override;
    TesselNumberTileGameViewController(const TesselNumberTileGameViewController&) = delete;
    TesselNumberTileGameViewController& operator=(const TesselNumberTileGameViewController&) = delete;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "TesselNumberTileGameViewController"; }

    // Navigation bar and buttons.
    void onBackAction();
    void boardButtonPressed();
    void ruleButtonPressed();
    void resetButtonPressed();

    // Alerts: the reset confirmation, the loss and the win.
    void clickedButtonAtIndex(platform::AlertView& alertView, long buttonIndex) override;
    void showShare();
    void didSelectAtIndex(UIShareView& shareView, long index) override;
    void didFinishWithResult(platform::MessageComposeViewController& controller, int result) override;

    // Moves, from the swipes and the move-button panel.
    void upButtonTapped() override;
    void downButtonTapped() override;
    void leftButtonTapped() override;
    void rightButtonTapped() override;
    void resetButtonTapped() override;
    void exitButtonTapped() override;

    // The engine's reports, handed on one for one.
    void scoreChanged(long newScore) override;
    void moveTileFromIndexPath(const platform::IndexPath& fromPath, const platform::IndexPath& toPath,
                               unsigned long value) override;
    void moveTileOne(const platform::IndexPath& startA, const platform::IndexPath& startB,
                     const platform::IndexPath& end, unsigned long value) override;
    void insertTileAtIndexPath(const platform::IndexPath& path, unsigned long value) override;

    std::weak_ptr<TesselNumberTileGameProtocol> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TesselNumberTileGameProtocol> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<TesselGameboardView>& gameboard() const { return gameboard_; }
    const std::shared_ptr<TesselGameModel>& model() const { return model_; }
    const std::shared_ptr<TesselScoreView>& scoreView() const { return scoreView_; }
    const std::shared_ptr<TesselControlView>& controlView() const { return controlView_; }
    bool useScoreView() const { return useScoreView_; }
    bool useControlView() const { return useControlView_; }
    unsigned long dimension() const { return dimension_; }
    unsigned long threshold() const { return threshold_; }

    static constexpr int kResetAlertTag = 111;
    static constexpr int kLostAlertTag = 112;
    static constexpr int kWonAlertTag = 113;
    static constexpr double kShareDelay = 1.0;

private:
    std::shared_ptr<TesselNumberTileGameViewController> sharedSelf();
    void setupSwipeControls();
    void setupGame();
    void setupNavigationItem();
    void addBanner();
    std::shared_ptr<platform::Button> addTextButton(const std::string& title, platform::Rect frame,
                                                    void (TesselNumberTileGameViewController::*action)());
    void showRules();
    void move(TesselMoveDirection direction);
    void followUp();
    std::shared_ptr<platform::AlertView> endAlert(const std::string& title, const std::string& message, int tag);
    bool gameIsOver();
    // The highest value among the engine's tiles.
    long highestTileValue();
    void uploadScore();
    // Keeps a result the service did not take when it beats the cached one.
    static void cacheBestOnUploadFailure(long score, long level);
    void resendCachedBest();
    // An accepted resend empties the cached pair.
    static void resendCachedBestCompletion(const std::optional<std::string>& replyText);

    std::weak_ptr<TesselNumberTileGameProtocol> delegate_;
    std::shared_ptr<TesselGameboardView> gameboard_;
    std::shared_ptr<TesselGameModel> model_;
    std::shared_ptr<TesselScoreView> scoreView_;
    std::shared_ptr<TesselControlView> controlView_;
    bool useScoreView_ = false;
    bool useControlView_ = false;
    unsigned long dimension_ = 0;
    unsigned long threshold_ = 0;
    RandomSource random_;
};
