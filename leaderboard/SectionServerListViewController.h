#pragma once

#include <memory>
#include <string>

#include "leaderboard/IdentityListViewController.h"
#include "monitor/ServerCatalogue.h"

// The server screen, "选择服务器": the servers of the chosen region in catalogue order.
// Choosing one opens the name screen for "region server".
class SectionServerListViewController : public IdentityListViewController {
public:
    SectionServerListViewController();

    const ServerCatalogue::ServerList& serverArray() const { return serverArray_; }
    // Set before the screen is shown.
    void setServerArray(ServerCatalogue::ServerList servers) { serverArray_ = std::move(servers); }
    std::shared_ptr<platform::TableView> serverTableView() const { return serverTableView_.lock(); }

    void viewDidLoad() override;
    std::string className() const override { return "SectionServerListViewController"; }

    long numberOfRowsInSection(platform::TableView& tableView, long section) override;

    static constexpr const char* kCellIdentifier = "ServersTableViewCell";

protected:
    std::string cellIdentifier() const override { return kCellIdentifier; }
    std::string rowText(long row) const override;
    std::shared_ptr<platform::ViewController> nextScreenForRow(long row) override;

private:
    std::shared_ptr<ServerObject> serverAt(long row) const;

    ServerCatalogue::ServerList serverArray_;
    std::weak_ptr<platform::TableView> serverTableView_;
};
