#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/BackgroundPicture.h"
#include "monitor/GameScreenFactory.h"
#include "monitor/ServerListViewControllDelegate.h"
#include "monitor/ServerObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sdk/AdBannerView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
// The platform's header of the same name, by its full path.
#include "platform/ui/ViewController.h"

// The main screen: the monitored servers as round tiles, three to a row, the start/stop
// button, the attempt line, a banner, and the way to the selection, settings and game screens.
// It owns the monitored records and runs the probe loop: while monitoring runs, a repeating
// timer on the main run loop makes one probe cycle per interval.
class ViewController : public platform::ViewController,
                       public ServerListViewControllDelegate,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate {
public:
    // The maker of the game screen (monitor/GameScreenFactory.h). Start-up registers the game's;
    // without one the game button leads nowhere.
    static void setGameScreenFactory(GameScreenFactory factory);

    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override { return platform::StatusBarStyle::LightContent; }
    std::string className() const override { return "ViewController"; }

    void startButtonPressed();
    void editButtonPressed();
    void settingButtonPressed();
    void gameAction();

    void didAddNewCitys(const std::vector<std::shared_ptr<ServerObject>>& list) override;
    void didReceiveConnectSuccessNoti();
    void timerIntervalChangedNoti(const platform::Notification& notification);
    void didFinishSetServerName(const platform::Notification& notification);

    void reloadDataFromDB();
    // The screen's pass: a probe for every record not yet open; "connectednoti" afterwards
    // when one is open.
    void startConnect();
    void stopConnect();
    void startTimer();
    void stopTimer();
    // One probe cycle.
    void checkStatus();
    void updateConnectInfo() const;

    // Table.
    long numberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(platform::TableView& tableView,
                                                  const platform::IndexPath& indexPath) override;

    // State, for the screen's owner and tests.
    bool isStarted() const { return isStarted_; }
    std::int32_t connectCount() const { return connectCount_; }
    std::int32_t timerInterval() const { return timerInterval_; }
    const std::shared_ptr<platform::Timer>& mainTimer() const { return mainTimer_; }
    const std::vector<std::shared_ptr<ServerObject>>& currentMonitorServerList() const {
        return currentMonitorServerList_;
    }
    std::shared_ptr<platform::TableView> currentServersTableView() const { return currentServersTableView_.lock(); }
    std::shared_ptr<platform::Button> startButton() const { return startButton_.lock(); }
    std::shared_ptr<platform::Label> connectInfoLabel() const { return connectInfoLabel_.lock(); }
    std::shared_ptr<platform::ImageView> bgImageView() const { return bgImageView_.lock(); }
    std::shared_ptr<platform::AdBannerView> bannerView() const { return bannerView_.lock(); }
    std::shared_ptr<platform::Button> gameButton() const { return gameButton_.lock(); }
    std::shared_ptr<platform::ViewController> gameCtrl() const { return gameCtrl_; }

    static constexpr double kRowHeight = 110;
    static constexpr int kTilesPerRow = 3;

private:
    std::weak_ptr<ViewController> weakSelf();
    void start();
    void stop();
    void showNoNetworkAlert();
    void registerNotifications();
    void replaceServerList(const std::vector<std::shared_ptr<ServerObject>>& list);
    bool storeSelection(const std::vector<std::shared_ptr<ServerObject>>& list);
    void showStoreFailedAlert();
    void showBackground();
    void makeBarButtonItems(const platform::Color& tint);
    void pushGameScreen();
    void reloadTable() const;

    std::weak_ptr<platform::TableView> currentServersTableView_;
    std::weak_ptr<platform::Button> startButton_;
    std::shared_ptr<platform::Timer> mainTimer_;
    bool isStarted_ = false;
    std::vector<std::shared_ptr<ServerObject>> currentMonitorServerList_;
    std::int32_t connectCount_ = 0;
    std::weak_ptr<platform::Label> connectInfoLabel_;
    std::int32_t timerInterval_ = 0;
    std::weak_ptr<platform::ImageView> bgImageView_;
    BackgroundPicture backgroundPicture_;

    std::weak_ptr<platform::AdBannerView> bannerView_;
    std::shared_ptr<platform::ViewController> gameCtrl_;
    std::weak_ptr<platform::Button> gameButton_;
};
