#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "leaderboard/IdentityListViewController.h"
#include "monitor/ServerCatalogue.h"

// The region screen, "选择大区": the regions of the catalogue in order of first appearance.
// Choosing one opens the server screen with that region's servers.
class SectionListViewController : public IdentityListViewController {
public:
    SectionListViewController();

    const std::unordered_map<std::string, ServerCatalogue::ServerList>& sectionData() const { return sectionData_; }
    std::shared_ptr<platform::TableView> sectionTableView() const { return sectionTableView_.lock(); }
    const std::vector<std::string>& sectionArrayM() const { return sectionArrayM_; }

    void viewDidLoad() override;
    std::string className() const override { return "SectionListViewController"; }

    // Takes the regions of "serverlist.ini" and redraws; an unusable file changes nothing.
    void parseListFile();

    long numberOfRowsInSection(platform::TableView& tableView, long section) override;

    static constexpr const char* kCellIdentifier = "SectionsTableCell";

protected:
    std::string cellIdentifier() const override { return kCellIdentifier; }
    std::string rowText(long row) const override;
    std::shared_ptr<platform::ViewController> nextScreenForRow(long row) override;

private:
    std::unordered_map<std::string, ServerCatalogue::ServerList> sectionData_;
    std::weak_ptr<platform::TableView> sectionTableView_;
    std::vector<std::string> sectionArrayM_;
};
