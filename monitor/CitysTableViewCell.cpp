/*
 * Declares the four tile outlets the nib connects and lets selection pass to the base cell.
 */
#include "monitor/CitysTableViewCell.h"

CitysTableViewCell::CitysTableViewCell() {
    declareOutlet("view1", view1_);
    declareOutlet("view2", view2_);
    declareOutlet("view3", view3_);
    declareOutlet("view4", view4_);
}

// An entry is null for an outlet that is unconnected or whose tile no longer exists.
std::array<std::shared_ptr<SelectCityView>, 4> CitysTableViewCell::tiles() const {
    return {view1(), view2(), view3(), view4()};
}

void CitysTableViewCell::setSelected(bool selected, bool animated) {
    // Adds no behaviour of its own to selection.
    platform::TableViewCell::setSelected(selected, animated);
}
