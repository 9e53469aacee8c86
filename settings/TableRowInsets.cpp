/*
 * Sets three insets to zero for settings tables; the table-level pair is reset again for every
 * displayed cell.
 */
#include "settings/TableRowInsets.h"

void zeroRowInsets(platform::TableView& tableView, platform::TableViewCell& cell) {
    const platform::EdgeInsets zero{0, 0, 0, 0};
    tableView.setSeparatorInset(zero);
    tableView.setLayoutMargins(zero);
    cell.setLayoutMargins(zero);
}
