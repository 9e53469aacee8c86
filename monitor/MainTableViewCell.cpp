/*
 * Sets the default style with this cell's own reuse identifier and declares its three tile
 * outlets.
 */
#include "monitor/MainTableViewCell.h"

MainTableViewCell::MainTableViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
    declareOutlet("view1", view1_);
    declareOutlet("view2", view2_);
    declareOutlet("view3", view3_);
}
