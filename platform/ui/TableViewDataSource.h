/*
 * Abstract source a table queries for its shape: rows per section and the cell at each index path
 * must be supplied, while sections default to one.
 */
#pragma once

#include <memory>

#include "platform/foundation/IndexPath.h"

namespace platform {

class TableView;
class TableViewCell;

// Gives a table its sections, rows and cells.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual long numberOfRowsInSection(TableView& tableView, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
};

}  // namespace platform
