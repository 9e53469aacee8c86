/*
 * Implements the main screen: it loads the monitored records from the store, shows them as tiles,
 * and runs the probe loop while monitoring is on. Each cycle closes every record's socket, starts
 * a new attempt for each record not yet open, and updates the attempt line. When any record is
 * already open, a "connected" notification is posted for a later turn, which plays the tone and
 * redraws the table. A new selection from the selection screen is written to the store in one
 * transaction before it replaces the records. Timer and notification callbacks reach the screen
 * only through a weak link.
 */
#include "monitor/ViewController.h"

#include <algorithm>

#include "common/CommonNames.h"
#include "common/NSStringZentri.h"
#include "common/RZPlayer.h"
#include "common/RZThemeManager.h"
#include "common/UIViewToast.h"
#include "monitor/MainTableViewCell.h"
#include "monitor/MonitorNames.h"
#include "monitor/RZDBManager.h"
#include "monitor/ServerListScreen.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/AdRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"

using platform::BarButtonItem;
using platform::BarButtonItemStyle;
using platform::Color;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {

constexpr const char* kStoryboardName = "MainView";
// Whatever is stored or announced, probes come no closer than 3 seconds and no further apart
// than a day, and the value always fits the timer.
constexpr std::int64_t kMinimumInterval = 3;
constexpr std::int64_t kMaximumInterval = std::int64_t{24} * 60 * 60;

// Clamps a stored or announced interval into [3, 86400] and narrows it for the timer; for example,
// 0 gives 3 and 100000 gives 86400.
std::int32_t probeInterval(std::int64_t seconds) {
    return static_cast<std::int32_t>(std::clamp(seconds, kMinimumInterval, kMaximumInterval));
}

// One factory for the whole process, kept in a function-local static; setGameScreenFactory
// replaces it.
GameScreenFactory& gameScreenFactory() {
    static GameScreenFactory factory;
    return factory;
}

// Each call builds a new scene from the "MainView" storyboard.
std::shared_ptr<platform::ViewController> instantiateScene(const std::string& identifier) {
    return platform::Storyboard::storyboardWithName(kStoryboardName)
        ->instantiateViewControllerWithIdentifier(identifier);
}

}  // namespace

void ViewController::setGameScreenFactory(GameScreenFactory factory) { gameScreenFactory() = std::move(factory); }

// Outlets are bound by their storyboard names; the two actions call straight into this screen.
ViewController::ViewController() {
    declareOutlet("currentServersTableView", currentServersTableView_);
    declareOutlet("startButton", startButton_);
    declareOutlet("connectInfoLabel", connectInfoLabel_);
    declareOutlet("bgImageView", bgImageView_);
    declareOutlet("bannerView", bannerView_);
    declareOutlet("gameButton", gameButton_);
    registerAction("startButtonPressed", [this](platform::View*) { startButtonPressed(); });
    registerAction("gameAction", [this](platform::View*) { gameAction(); });
}

// Stops notifications from reaching this screen and ends a timer that is still running.
ViewController::~ViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (mainTimer_) mainTimer_->invalidate();
}

// Timer, notification and bar-button callbacks capture this weak link, so a tick or post that
// arrives after the screen is gone does nothing.
std::weak_ptr<ViewController> ViewController::weakSelf() {
    return std::dynamic_pointer_cast<ViewController>(weak_from_this().lock());
}

// Set-up

void ViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    gameButton()->layer().setCornerRadius(40);
    navigationItem()->setTitle(std::string("当前监控的服务器"));

    auto banner = bannerView();
    banner->setAdUnitID(platform::Bundle::main().infoString("AdBannerUnitID"));
    banner->setRootViewController(weak_from_this());
    banner->loadRequest(platform::AdRequest::request());

    // The interval set here is replaced in viewWillAppear by the stored, clamped value. Setting
    // the count to 1 makes the first attempt line read attempt 1.
    timerInterval_ = 1;
    currentMonitorServerList_.clear();
    isStarted_ = false;
    reloadDataFromDB();
    connectCount_ = 1;
    registerNotifications();
}

void ViewController::registerNotifications() {
    auto& center = NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    center.addObserver(this, kConnectedNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->didReceiveConnectSuccessNoti();
    });
    center.addObserver(this, kTimerIntervalChangedNotification, [weak](const platform::Notification& note) {
        if (auto self = weak.lock()) self->timerIntervalChangedNoti(note);
    });
    center.addObserver(this, kDidFinishSetServerNameNotification, [weak](const platform::Notification& note) {
        if (auto self = weak.lock()) self->didFinishSetServerName(note);
    });
}

void ViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // The picture first: at start-up it is decoded while the fonts are still loading elsewhere.
    showBackground();
    const Color theme = RZThemeManager::shareRZThemeManager().currentThemeColor();
    gameButton()->setBackgroundColor(theme);
    makeBarButtonItems(theme);
    startButton()->setBackgroundColor(theme);
    // The value is read again on every appearance, but a timer that is already running keeps the
    // interval it started with until it is rebuilt.
    timerInterval_ = probeInterval(UserDefaults::standard().integerForKey(kTimerDurationKey));
    reloadTable();
}

void ViewController::makeBarButtonItems(const Color& tint) {
    auto weak = weakSelf();
    // Both bar items are rebuilt on every appearance so that they carry the current theme tint.
    auto setting = std::make_shared<BarButtonItem>("设置", BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->settingButtonPressed();
    });
    setting->setTintColor(tint);
    navigationItem()->setRightBarButtonItem(setting);

    auto edit = std::make_shared<BarButtonItem>("编辑", BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->editButtonPressed();
    });
    edit->setTintColor(tint);
    navigationItem()->setLeftBarButtonItem(edit);
}

void ViewController::showBackground() {
    // Prepared once per change of file, theme or size; a file that is no picture gives none.
    auto view = bgImageView();
    auto index = UserDefaults::standard().integerForKey(kThemeIndexKey);
    view->setImage(backgroundPicture_.pictureFor(static_cast<long>(index), view->bounds().size,
                                                 platform::Screen::mainScreen().scale(), view->contentMode()));
}

void ViewController::reloadTable() const {
    if (auto table = currentServersTableView()) table->reloadData();
}

void ViewController::reloadDataFromDB() {
    replaceServerList(RZDBManager::shareDBManager().getServerObjList());
    reloadTable();
}

void ViewController::replaceServerList(const std::vector<std::shared_ptr<ServerObject>>& list) {
    // The list shares the caller's records rather than copying them, so probe state lives in the
    // same objects.
    currentMonitorServerList_.assign(list.begin(), list.end());
}

// Start and stop

void ViewController::startButtonPressed() {
    if (isStarted_)
        stop();
    else
        start();
}

// The attempt count is not reset here, so a later start continues from where it stopped.
void ViewController::stop() {
    startButton()->setTitle(std::string("开始监控"), platform::ControlStateNormal);
    isStarted_ = false;
    auto& player = RZPlayer::sharePlayer();
    if (player.checkIsPlaying()) player.pause();
    stopConnect();
    stopTimer();
    updateConnectInfo();
}

void ViewController::start() {
    // With no network, the screen shows the alert and stays stopped; nothing else changes.
    if (!platform::Reachability::reachabilityForInternetConnection().isReachable()) {
        showNoNetworkAlert();
        return;
    }
    makeToast(*view(), std::string("监控已开启请不要锁屏或退出！"), 5.0, std::string("center"));
    startButton()->setTitle(std::string("停止监控"), platform::ControlStateNormal);
    isStarted_ = true;
    // The first cycle runs at once; the timer adds one cycle per interval after that.
    checkStatus();
    startTimer();
}

void ViewController::showNoNetworkAlert() {
    auto alert = std::make_shared<platform::AlertView>(std::string("提示"), std::string("当前没有网络，请连接网络再试"),
                                                       std::weak_ptr<platform::AlertViewDelegate>(),
                                                       std::string("取消"), std::vector<std::string>{"确定"});
    alert->show();
}

// The probe loop

void ViewController::checkStatus() {
    // Closing every socket first means each cycle has at most one attempt per record. The label
    // shows this cycle's number before the count moves on to the next.
    stopConnect();
    startConnect();
    updateConnectInfo();
    connectCount_ += 1;
}

void ViewController::startConnect() {
    bool someoneOpen = false;
    for (const auto& server : currentMonitorServerList_) {
        // Records already open are not probed again. Each cycle with an open record posts the
        // notification again, so the tone is restarted if it has stopped.
        if (server->isOpen())
            someoneOpen = true;
        else
            server->startConnect();
    }
    if (someoneOpen) {
        // The post is queued on the main queue, so its handlers run after this pass has started
        // every probe.
        platform::DispatchQueue::main().async(
            [] { NotificationCenter::defaultCenter().postNotificationName(kConnectedNotification); });
    }
}

void ViewController::stopConnect() {
    for (const auto& server : currentMonitorServerList_) server->stopConnect();
}

void ViewController::startTimer() {
    auto weak = weakSelf();
    // A repeating timer with the current interval; replacing mainTimer_ without stopTimer would
    // leave the old timer running.
    mainTimer_ = platform::Timer::scheduledTimer(timerInterval_, true, [weak] {
        if (auto self = weak.lock()) self->checkStatus();
    });
}

void ViewController::stopTimer() {
    if (mainTimer_) mainTimer_->invalidate();
    mainTimer_.reset();
}

void ViewController::updateConnectInfo() const {
    // While stopped, the line reads "未开启监控" whatever the count is.
    connectInfoLabel()->setText(isStarted_ ? platform::format("尝试第%ld次连接", connectCount_)
                                           : std::string("未开启监控"));
}

// Notifications

void ViewController::didReceiveConnectSuccessNoti() {
    auto& player = RZPlayer::sharePlayer();
    // The tone starts only if it is not already playing.
    if (!player.checkIsPlaying()) player.startPlay();
    // Redrawn on every report, so a second server that opens while the tone plays shows at once.
    reloadTable();
}

void ViewController::timerIntervalChangedNoti(const platform::Notification& notification) {
    // When monitoring is off, the announced value is not applied here. While it runs, the timer is
    // rebuilt with the new interval, and the next cycle comes one full interval later.
    if (!isStarted_) return;
    timerInterval_ = probeInterval(notification.object.integerValue());
    stopConnect();
    stopTimer();
    startTimer();
}

void ViewController::didFinishSetServerName(const platform::Notification&) { pushGameScreen(); }

// A new selection

void ViewController::didAddNewCitys(const std::vector<std::shared_ptr<ServerObject>>& list) {
    // The screen watches what is stored: a selection the store refuses is not taken.
    if (!storeSelection(list)) {
        showStoreFailedAlert();
        return;
    }
    // While monitoring runs, the old records' sockets and the timer are stopped before the swap.
    // Probes then start at once on the new records, but without a checkStatus, so the count and
    // label do not move.
    if (isStarted_) {
        stopConnect();
        stopTimer();
        replaceServerList(list);
        reloadTable();
        startConnect();
        startTimer();
    } else {
        replaceServerList(list);
        reloadTable();
    }
}

bool ViewController::storeSelection(const std::vector<std::shared_ptr<ServerObject>>& list) {
    // One transaction: a failure, or a process that dies halfway, keeps the old selection on disk.
    auto& store = RZDBManager::shareDBManager();
    // If the transaction cannot be opened, the call fails at once and nothing is emptied.
    if (!store.beginTransaction()) return false;
    store.emptyData();
    bool stored = !store.hadError();
    for (auto it = list.begin(); stored && it != list.end(); ++it) {
        // The store's error flag is checked after each call. A record the store already reports as
        // present is not added again.
        const bool exists = store.checkIfExist(**it);
        stored = !store.hadError() && (exists || store.addServerObj(**it));
    }
    // A failed commit is rolled back just as a failed step is, and the caller keeps its current
    // list.
    if (stored && store.commitTransaction()) return true;
    store.rollbackTransaction();
    return false;
}

void ViewController::showStoreFailedAlert() {
    auto alert = std::make_shared<platform::AlertView>(
        std::string("提示"), std::string("服务器保存失败，继续监控原来的服务器"),
        std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"), std::vector<std::string>{});
    alert->show();
}

// Navigation

void ViewController::editButtonPressed() {
    // The delegate is set only when the scene is a ServerListScreen; the scene is then presented
    // modally inside its own navigation controller.
    auto list = instantiateScene("ServerListViewController");
    if (auto screen = std::dynamic_pointer_cast<ServerListScreen>(list)) {
        screen->setDelegate(std::static_pointer_cast<ServerListViewControllDelegate>(weakSelf().lock()));
    }
    auto navigation = std::make_shared<platform::NavigationController>(list);
    presentViewController(navigation, true);
}

void ViewController::settingButtonPressed() {
    if (auto navigation = navigationController())
        navigation->pushViewController(instantiateScene("SettingViewController"), true);
}

void ViewController::gameAction() {
    auto& defaults = UserDefaults::standard();
    auto nick = defaults.stringForKey(kNickKey);
    // Filtered as a typed name is: a name of controls only is no name, and is asked for again.
    if (nick) nick = platform::printableUtf8(*nick);
    // The game screen opens only when both a server and a non-empty printable nickname are stored;
    // otherwise the section list is pushed to collect them.
    if (isValid(defaults.stringForKey(kServerKey)) && isValid(nick)) {
        pushGameScreen();
        return;
    }
    if (auto navigation = navigationController())
        navigation->pushViewController(instantiateScene("SectionListViewController"), true);
}

void ViewController::pushGameScreen() {
    // The game screen is made once and reused on later pushes. Without a registered factory,
    // gameCtrl_ stays empty, so a later call tries again.
    if (!gameCtrl_) {
        auto& factory = gameScreenFactory();
        if (!factory) {
            platform::DebugConsole::log("ViewController: no game screen is registered");
            return;
        }
        gameCtrl_ = factory(5, 4096, Color::whiteColor(), true, false, true);
    }
    if (auto navigation = navigationController()) navigation->pushViewController(gameCtrl_, true);
}

// Table

long ViewController::numberOfRowsInSection(platform::TableView&, long) {
    const long count = static_cast<long>(currentMonitorServerList_.size());
    // Rounds up to whole rows: 7 records give 7/3 = 2 plus 1, so 3 rows. Row 2 covers indices 6 to
    // 8, and tiles 7 and 8 are hidden.
    return count / kTilesPerRow + (count % kTilesPerRow ? 1 : 0);
}

std::shared_ptr<platform::TableViewCell> ViewController::cellForRowAtIndexPath(platform::TableView& tableView,
                                                                               const platform::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MainTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(MainTableViewCell::kReuseIdentifier));
    // A cell of another class, or none at all, yields an empty plain cell.
    if (!cell) return std::make_shared<platform::TableViewCell>();
    // Tiles that the cell does not provide are skipped; the tiles of a reused cell are shown or
    // hidden again on every fill.
    const std::shared_ptr<CityView> tiles[kTilesPerRow] = {cell->view1(), cell->view2(), cell->view3()};
    for (int k = 0; k < kTilesPerRow; ++k) {
        const size_t index = static_cast<size_t>(indexPath.row) * kTilesPerRow + k;
        if (!tiles[k]) continue;
        if (index < currentMonitorServerList_.size()) {
            tiles[k]->setHidden(false);
            tiles[k]->fillContent(*currentMonitorServerList_[index]);
        } else {
            tiles[k]->setHidden(true);
        }
    }
    return cell;
}

std::optional<double> ViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) {
    // A fixed height, the same for every row.
    return kRowHeight;
}
