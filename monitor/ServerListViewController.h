#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/SelectedCityViewDelegate.h"
#include "monitor/ServerCatalogue.h"
#include "monitor/ServerListScreen.h"
#include "monitor/ServerListViewControllDelegate.h"
#include "monitor/ServerObject.h"
#include "platform/ui/TableView.h"
// The platform's ViewController.h shares its name with the main screen's; this brings it in.
#include "platform/ui/NavigationController.h"

class RivoPullToRefreshView;

// The server-selection screen: the catalogue grouped by section, four toggle tiles to a row.
// The player chooses one to three servers and saves ("保存", which hands them to the delegate
// in the order chosen) or cancels ("取消"). Pulling the list down downloads a fresh catalogue
// on a queue of its own; another queue checks, writes and parses it, and the main thread only
// puts the finished list in place. The screen's entry points are for the main thread only.
class ServerListViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public SelectedCityViewDelegate,
                                 public ServerListScreen {
public:
    ServerListViewController();

    std::weak_ptr<ServerListViewControllDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ServerListViewControllDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }

    const ServerCatalogue::ServerList& serverListArray() const { return catalogue_.serverListArray; }
    const std::vector<std::string>& sectionList() const { return catalogue_.sectionList; }
    const std::unordered_map<std::string, ServerCatalogue::ServerList>& sectionData() const {
        return catalogue_.sectionData;
    }
    const std::vector<std::string>& selectedCityArray() const { return selectedCityArray_; }
    std::shared_ptr<platform::TableView> serverListTableView() const { return serverListTableView_.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "ServerListViewController"; }

    // Table.
    long numberOfSectionsInTableView(platform::TableView& tableView) override;
    long numberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(platform::TableView& tableView,
                                                  const platform::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView& tableView, long section) override;

    void didClickCity(const std::string& name) override;
    void doneButtonPressed();
    void cancelButtonPressed();

    // Starts the download of a fresh catalogue on the download queue and returns at once.
    void refreshCateData();
    // The download, on that queue: the reply body, or none when no body came back. It touches
    // nothing of the screen.
    static std::optional<std::string> reloadCategoryData(const std::string& url);
    // Back on the main thread with the body, or none: stops the control, then hands a body to
    // the catalogue queue, whose result is put in place in a later turn (shown by
    // catalogueDidUpdate).
    void catalogueDownloadCompletion(std::optional<std::string> body);
    // Replaces the catalogue with the one in the documents folder, when that one is usable.
    void parseListFile();

    // How long the result waits before it is handed over, for a download that started at t0
    // and ended at t1 (seconds since 1970): a download within one whole second waits for the
    // next.
    static double handOverDelay(double t0, double t1);

    static constexpr int kTilesPerRow = 4;
    static constexpr double kRowHeight = 40;
    static constexpr double kHeaderHeight = 30;

private:
    std::shared_ptr<ServerListViewController> sharedSelf();
    std::shared_ptr<RivoPullToRefreshView> pullToRefresh() const;
    void makeBarButtonItems();
    void attachPullToRefresh();
    const ServerCatalogue::ServerList& serversOfSection(long section) const;
    bool isChosen(const std::string& name) const;
    std::vector<std::shared_ptr<ServerObject>> chosenServers() const;
    // What the catalogue queue made of a downloaded body.
    struct CatalogueUpdate {
        // A body worth keeping (UTF-8 text without "error" that holds at least one server
        // line), written over the file.
        bool accepted = false;
        // The list to show: the body's, or after a failed write the old file's; none when
        // there is nothing usable to show, so the list stays.
        std::optional<ServerCatalogue> catalogue;
    };
    // On the catalogue queue: checks the body, writes it and parses what the file then holds.
    static CatalogueUpdate storeCatalogue(const std::string& body);
    // Back on the main thread: the list in place and redrawn, or the failure alert.
    void catalogueDidUpdate(CatalogueUpdate update);
    static void showAlert(const std::string& message);

    std::weak_ptr<ServerListViewControllDelegate> delegate_;
    ServerCatalogue catalogue_;
    std::vector<std::string> selectedCityArray_;
    std::weak_ptr<platform::TableView> serverListTableView_;
};
