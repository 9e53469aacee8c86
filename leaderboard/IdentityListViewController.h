#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
// The platform's ViewController.h shares its name with the main screen's; this brings it in.
#include "platform/ui/NavigationController.h"

// What the region and server screens share: a titled table with one section of plain text
// rows, 44 points high under a 30-point header without content, the black back button, and
// a selection that pushes the next screen of the identity choice.
class IdentityListViewController : public platform::ViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    // Pops this screen, animated.
    void onBackAction();

    long numberOfSectionsInTableView(platform::TableView& tableView) override { return 1; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   const platform::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(platform::TableView& tableView,
                                                  const platform::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(platform::TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    static constexpr double kRowHeight = 44;
    static constexpr double kHeaderHeight = 30;

protected:
    // The title and the back button, when the view loads.
    void setUpNavigation(const std::string& title);
    // The reuse identifier of the scene's row prototype.
    virtual std::string cellIdentifier() const = 0;
    virtual std::string rowText(long row) const = 0;
    // The screen a selection of the row opens, or none.
    virtual std::shared_ptr<platform::ViewController> nextScreenForRow(long row) = 0;
};
