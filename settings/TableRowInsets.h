#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

// Before a settings row is shown: the table's separator inset and layout margins and the
// cell's layout margins go to zero, so separators run from edge to edge.
void zeroRowInsets(platform::TableView& tableView, platform::TableViewCell& cell);
