/*
 * Loads the server catalogue, keeping its ordered region names and its region-to-servers map. It
 * shows one row per region, and a chosen row opens the server screen with that region's list.
 * parseListFile must have filled both members before rows are read or chosen.
 */
#include "leaderboard/SectionListViewController.h"

#include "leaderboard/SectionServerListViewController.h"
#include "platform/ui/Storyboard.h"

// The outlet is weak. The view hierarchy owns the table, so sectionTableView() is null until the
// interface is loaded.
SectionListViewController::SectionListViewController() { declareOutlet("sectionTableView", sectionTableView_); }

void SectionListViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setUpNavigation("选择大区");
    // Runs after navigation is set up so the table outlet is already connected when the reload is
    // asked for.
    parseListFile();
}

void SectionListViewController::parseListFile() {
    auto catalogue = ServerCatalogue::parseListFile();
    // When the catalogue can't be read, the previous names and map stay as they were.
    if (!catalogue) return;
    // The section map's lists keep the catalogue text (and its records) alive on their own.
    sectionArrayM_ = std::move(catalogue->sectionList);
    sectionData_ = std::move(catalogue->sectionData);
    // A table that is not loaded or already gone skips the redraw. The data is still stored.
    if (auto table = sectionTableView()) table->reloadData();
}

long SectionListViewController::numberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(sectionData_.size());
}

std::string SectionListViewController::rowText(long row) const {
    // A row outside the name list shows empty text.
    if (row < 0 || row >= static_cast<long>(sectionArrayM_.size())) return {};
    return sectionArrayM_[static_cast<size_t>(row)];
}

std::shared_ptr<platform::ViewController> SectionListViewController::nextScreenForRow(long row) {
    if (row < 0 || row >= static_cast<long>(sectionArrayM_.size())) return nullptr;
    // Looks the region up by its displayed name.
    auto servers = sectionData_.find(sectionArrayM_[static_cast<size_t>(row)]);
    auto next = platform::Storyboard::storyboardWithName("MainView")
                    ->instantiate<SectionServerListViewController>("SectionServerListViewController");
    // A name with no map entry still opens the server screen, which then lists no servers.
    if (servers != sectionData_.end()) next->setServerArray(servers->second);
    return next;
}
