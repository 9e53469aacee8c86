/*
 * Implements the table and navigation behaviour shared by the region and server screens.
 * Subclasses supply the prototype identifier, the row texts and the next screen through three pure
 * virtual hooks. Tapping a row deselects it and pushes the screen the subclass returns.
 */
#include "leaderboard/IdentityListViewController.h"

#include "leaderboard/BackBarButton.h"
#include "platform/foundation/DebugConsole.h"

void IdentityListViewController::setUpNavigation(const std::string& title) {
    setTitle(title);
    setBlackBackButton(*this);
}

void IdentityListViewController::onBackAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

std::shared_ptr<platform::TableViewCell> IdentityListViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    // A missing prototype is logged and replaced by a plain cell, so the row still shows its text.
    auto cell = tableView.dequeueReusableCellWithIdentifier(cellIdentifier());
    if (!cell) {
        platform::NSLog("%@: no \"%@\" prototype", className(), cellIdentifier());
        cell = std::make_shared<platform::TableViewCell>();
    }
    cell->textLabel()->setText(rowText(indexPath.row));
    return cell;
}

std::optional<double> IdentityListViewController::heightForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath&) {
    return kRowHeight;
}

std::optional<double> IdentityListViewController::heightForHeaderInSection(platform::TableView&, long) {
    return kHeaderHeight;
}

void IdentityListViewController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) {
    // Deselects first, animated, so the row is not left highlighted when the user comes back.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto next = nextScreenForRow(indexPath.row);
    auto navigation = navigationController();
    // Nothing happens when the subclass returns no screen or this screen has no navigation
    // controller.
    if (next && navigation) navigation->pushViewController(next, true);
}
