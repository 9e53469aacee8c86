#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace platform {

class TableView;
class TableViewCell;
class View;

// Heights, headers, display and selection of a table's rows. A height left empty takes the
// table's own (rowHeight, sectionHeaderHeight, or the static cell's height).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& tableView, long section) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, long section) { return nullptr; }
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

}  // namespace platform
