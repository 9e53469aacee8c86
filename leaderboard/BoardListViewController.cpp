/*
 * Runs the leaderboard screen. viewDidLoad attaches the pull-to-refresh header and starts it,
 * which triggers refreshCateData, and at the same time showStoredReply reads the last stored list.
 * A network reply goes to boardListLoadSuccess or boardListLoadFailure. Success sets loadShown_,
 * so a stored list that arrives afterwards is dropped. Both paths pass the reply through entriesOf
 * and replaceBoardArray, so only a list with entries replaces boardArray_, which the table methods
 * read directly. The header and stored-read callbacks hold the screen weakly, but the request
 * callbacks hold it until they run.
 */
#include "leaderboard/BoardListViewController.h"

#include <utility>

#include "common/NSStringZentri.h"
#include "common/RZThemeManager.h"
#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "common/UIViewToast.h"
#include "leaderboard/BackBarButton.h"
#include "leaderboard/BoardTableViewCell.h"
#include "leaderboard/ListApi.h"
#include "leaderboard/ListResut.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"

using platform::Color;

// The outlet field is weak, so boardTableView() returns null once the table is gone, and every
// caller checks for that.
BoardListViewController::BoardListViewController() { declareOutlet("boardTableView", boardTableView_); }

// Hands replaceBoardArray an empty list, so a list longer than kListFreedInBackground is destroyed
// on a global queue instead of in the destructor.
BoardListViewController::~BoardListViewController() { replaceBoardArray({}); }

// Requires the screen to be owned by a shared_ptr, as the factory in registerLeaderboardClasses
// creates it.
std::shared_ptr<BoardListViewController> BoardListViewController::sharedSelf() {
    return std::static_pointer_cast<BoardListViewController>(shared_from_this());
}

// Null when the table is gone, so every use below tests the result first.
std::shared_ptr<RivoPullToRefreshView> BoardListViewController::pullToRefresh() const {
    auto table = boardTableView();
    return table ? pullToRefreshView(*table) : nullptr;
}

void BoardListViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setTitle(std::string("排行榜"));
    setBlackBackButton(*this);
    auto table = boardTableView();
    if (!table) return;
    // Zero separator insets and layout margins let the separators run edge to edge;
    // willDisplayCell also zeroes each cell's margins.
    table->setSeparatorInset({0, 0, 0, 0});
    table->setLayoutMargins({0, 0, 0, 0});
    // Must run before the next line, which dereferences pullToRefresh() without a null check.
    attachPullToRefresh(*table);
    // Runs the handler at once: the first load starts here.
    pullToRefresh()->startAnimating();
    // Runs alongside the first load. If the stored list arrives after a load's reply, it is
    // dropped; if it arrives first, a non-empty load replaces it.
    showStoredReply();
}

void BoardListViewController::attachPullToRefresh(platform::TableView& table) {
    // Weak capture: the header's handler does not keep the screen alive, and a pull after the
    // screen is gone does nothing.
    std::weak_ptr<BoardListViewController> weak = sharedSelf();
    addPullToRefreshWithActionHandler(
        table,
        [weak] {
            if (auto self = weak.lock()) self->refreshCateData();
        },
        Color::white(1.0f, 1.0f));
    auto header = pullToRefreshView(table);
    header->setTextColor(Color::lightGrayColor());
    header->setTitle(std::string("下拉更新排行榜信息..."), RivoPullToRefreshStateIdle);
    header->setTitle(std::string("释放开始更新..."), RivoPullToRefreshStateTriggered);
    header->setTitle(std::string("加载中..."), RivoPullToRefreshStateLoading);
}

// The newest list stored by an earlier load (ListApi keeps one, whatever its stamp), read,
// parsed and mapped off the main thread; shown unless a load's reply came first.
void BoardListViewController::showStoredReply() {
    // Weak capture, so a read that finishes after the screen has closed is ignored.
    std::weak_ptr<BoardListViewController> weak = sharedSelf();
    std::make_shared<ListApi>()->loadStoredModel<ListResut>([weak](std::optional<ListResut> stored) {
        auto self = weak.lock();
        if (!self || self->loadShown_) return;
        // A missing or empty stored list leaves boardArray_ and the table untouched.
        if (auto entries = entriesOf(std::move(stored))) {
            self->replaceBoardArray(std::move(*entries));
            self->reloadTable();
        }
    });
}

void BoardListViewController::onBackAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Loading

void BoardListViewController::refreshCateData() {
    // Each callback holds the screen until it has run. The layer parses the reply and fills the
    // ListResut off the main thread, before the callback.
    auto self = sharedSelf();
    // A new request on every pull, so its "sec" stamp and token belong to this moment.
    auto request = std::make_shared<ListApi>();
    // Asks the layer for a mapped ListResut, which boardListLoadSuccess collects with
    // takeReplyModel.
    request->mapReplyInto<ListResut>();
    request->start(
        [self](const std::shared_ptr<platform::HttpRequest>& request) { self->boardListLoadSuccess(request); },
        [self](const std::shared_ptr<platform::HttpRequest>& request) { self->boardListLoadFailure(request); });
}

// Example: a reply with "list": [] and a reply with no "list" both give nullopt; a list of two
// entries gives both, in order.
std::optional<std::vector<BoardItem>> BoardListViewController::entriesOf(std::optional<ListResut> reply) {
    if (!reply) return std::nullopt;
    auto list = reply->takeList();
    if (!list || list->empty()) return std::nullopt;
    return list;
}

void BoardListViewController::replaceBoardArray(std::vector<BoardItem> items) {
    // boardArray_ holds the new entries before the old vector is released.
    std::vector<BoardItem> shown = std::exchange(boardArray_, std::move(items));
    // Example: an old list of 1001 entries is moved into a block that empties it on a global
    // queue, while 1000 or fewer are freed here on return.
    if (shown.size() > kListFreedInBackground)
        platform::DispatchQueue::global().async([gone = std::move(shown)]() mutable { gone = {}; });
}

void BoardListViewController::boardListLoadSuccess(const std::shared_ptr<platform::HttpRequest>& request) {
    // The header stops and records the update time even when the reply then turns out not to be
    // JSON.
    if (auto header = pullToRefresh()) {
        header->stopAnimating();
        header->setLastUpdateDate(platform::dateNow());
    }
    // The reply text as the layer parsed it, once: nothing without reply text or for text that is not JSON.
    if (!request->replyIsJson()) return;
    // Set before the list is examined, so a stored list that arrives later is dropped even if this
    // reply holds no entries.
    loadShown_ = true;
    auto reply = request->takeReplyModel<ListResut>();
    if (!reply) reply = platform::JsonModel::modelFromValue<ListResut>(request->replyJson());  // not asked to map
    // An empty reply keeps the earlier list on screen and only shows "暂无数据".
    if (auto entries = entriesOf(std::move(reply))) {
        replaceBoardArray(std::move(*entries));
    } else {
        showToast("暂无数据");
    }
    reloadTable();
}

void BoardListViewController::boardListLoadFailure(const std::shared_ptr<platform::HttpRequest>&) {
    // boardArray_ keeps whatever it already showed; only the toast and the stopped header mark the
    // failure.
    showToast("请求失败");
    if (auto header = pullToRefresh()) header->stopAnimating();
}

void BoardListViewController::reloadTable() const {
    if (auto table = boardTableView()) table->reloadData();
}

void BoardListViewController::showToast(const std::string& message) {
    // Shows nothing when the view is not loaded; the toast is centred and lasts kToastDuration, 5
    // seconds.
    if (auto host = view()) makeToast(*host, message, kToastDuration, std::string("center"));
}

// Table

long BoardListViewController::numberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(boardArray_.size());
}

std::shared_ptr<platform::TableViewCell> BoardListViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<BoardTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(BoardTableViewCell::kReuseIdentifier));
    // A missing prototype or a row outside boardArray_ is logged, and a blank plain cell is
    // returned in its place.
    if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<long>(boardArray_.size())) {
        platform::NSLog("%@: no row %ld", className(), indexPath.row);
        return std::make_shared<platform::TableViewCell>();
    }
    cell->setData(boardArray_[static_cast<size_t>(indexPath.row)]);
    // Ranks are one-based: row 0 shows "1".
    cell->indexLabel()->setText(platform::format("%ld", indexPath.row + 1));
    // The theme colour is read for each cell, so rows drawn after a theme change pick up the new
    // colour.
    Color theme = RZThemeManager::shareRZThemeManager().currentThemeColor();
    cell->indexLabel()->setBackgroundColor(theme);
    cell->scoreLabel()->setBackgroundColor(theme);
    return cell;
}

std::optional<double> BoardListViewController::heightForRowAtIndexPath(platform::TableView&,
                                                                       const platform::IndexPath&) {
    return kRowHeight;
}

void BoardListViewController::willDisplayCell(platform::TableView&, platform::TableViewCell& cell,
                                              const platform::IndexPath&) {
    cell.setLayoutMargins({0, 0, 0, 0});
}
