#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "leaderboard/BoardItem.h"
#include "leaderboard/ListResut.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/TableView.h"
// The platform's ViewController.h shares its name with the main screen's; this brings it in.
#include "platform/ui/NavigationController.h"

class RivoPullToRefreshView;

// The leaderboard, "排行榜": one 80-point row per entry in the service's order. The list loads
// when the screen opens and again on each pull; the pull-to-refresh control, which stays in
// loading until a load ends, keeps a second load from starting meanwhile.
class BoardListViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
public:
    BoardListViewController();
    // A long list is let go off the main thread.
    ~BoardListViewController() override;
    BoardListViewController(const BoardListViewController&) = delete;
    BoardListViewController& operator=(const BoardListViewController&) = delete;
    BoardListViewController(BoardListViewController&&) = delete;
    BoardListViewController& operator=(BoardListViewController&&) = delete;

    std::shared_ptr<platform::TableView> boardTableView() const { return boardTableView_.lock(); }
    // None until a list with at least one entry arrives; only such a list replaces it.
    const std::vector<BoardItem>& boardArray() const { return boardArray_; }
    void setBoardArray(std::vector<BoardItem> items) { boardArray_ = std::move(items); }

    void viewDidLoad() override;
    std::string className() const override { return "BoardListViewController"; }

    // One load of the list.
    void refreshCateData();
    void onBackAction();

    void boardListLoadSuccess(const std::shared_ptr<platform::HttpRequest>& request);
    void boardListLoadFailure(const std::shared_ptr<platform::HttpRequest>& request);

    long numberOfSectionsInTableView(platform::TableView& tableView) override { return 1; }
    long numberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(platform::TableView& tableView,
                                                  const platform::IndexPath& indexPath) override;
    void willDisplayCell(platform::TableView& tableView, platform::TableViewCell& cell,
                         const platform::IndexPath& indexPath) override;

    static constexpr double kRowHeight = 80;
    static constexpr double kToastDuration = 5.0;
    // Entries beyond which a list that is replaced or goes with the screen is freed off the main thread.
    static constexpr std::size_t kListFreedInBackground = 1000;

private:
    std::shared_ptr<BoardListViewController> sharedSelf();
    std::shared_ptr<RivoPullToRefreshView> pullToRefresh() const;
    void attachPullToRefresh(platform::TableView& table);
    // The entries of a list reply, when it holds at least one.
    static std::optional<std::vector<BoardItem>> entriesOf(std::optional<ListResut> reply);
    void showStoredReply();
    // Shows these entries; the ones shown before are let go off the main thread.
    void replaceBoardArray(std::vector<BoardItem> items);
    void reloadTable() const;
    void showToast(const std::string& message);

    std::weak_ptr<platform::TableView> boardTableView_;
    std::vector<BoardItem> boardArray_;
    // A load's reply has been shown: a stored reply read after it is older and is not shown.
    bool loadShown_ = false;
};
