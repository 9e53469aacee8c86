/*
 * Lists the servers handed over by setServerArray, one row per server. A chosen row opens the name
 * screen preset to that server's region and name. The list must be set before viewDidLoad, which
 * reloads the table from it.
 */
#include "leaderboard/SectionServerListViewController.h"

#include "leaderboard/NameEditViewController.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Storyboard.h"

SectionServerListViewController::SectionServerListViewController() {
    declareOutlet("serverTableView", serverTableView_);
}

void SectionServerListViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setUpNavigation("选择服务器");
    // Reloads because the list arrives before the screen loads.
    if (auto table = serverTableView()) table->reloadData();
}

long SectionServerListViewController::numberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(serverArray_.size());
}

// Returns null for a row outside the list, so both rowText and nextScreenForRow stay in range.
std::shared_ptr<ServerObject> SectionServerListViewController::serverAt(long row) const {
    if (row < 0 || row >= static_cast<long>(serverArray_.size())) return nullptr;
    return serverArray_[static_cast<size_t>(row)];
}

std::string SectionServerListViewController::rowText(long row) const {
    auto server = serverAt(row);
    // A server without a name shows an empty row.
    return server ? server->serverName().value_or("") : std::string();
}

std::shared_ptr<platform::ViewController> SectionServerListViewController::nextScreenForRow(long row) {
    auto server = serverAt(row);
    // An out-of-range row opens nothing.
    if (!server) return nullptr;
    auto next = platform::Storyboard::storyboardWithName("MainView")
                    ->instantiate<NameEditViewController>("NameEditViewController");
    // Region and server name joined by one blank, the form the server key is stored in.
    next->setServerString(platform::format("%@ %@", server->sectionName(), server->serverName()));
    return next;
}
