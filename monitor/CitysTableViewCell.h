/*
 * Gives access to the row's four tiles through weak outlets declared by the constructor and
 * connected when the cell is loaded. Each accessor locks its outlet, so it returns null when the
 * tile is not connected or no longer exists. The reuse identifier and class name share one
 * spelling.
 */
#pragma once

#include <array>
#include <memory>

#include "monitor/SelectCityView.h"
#include "platform/ui/TableViewCell.h"

// One row of the server-selection screen: four tiles side by side.
class CitysTableViewCell : public platform::TableViewCell {
public:
    CitysTableViewCell();

    std::shared_ptr<SelectCityView> view1() const { return view1_.lock(); }
    std::shared_ptr<SelectCityView> view2() const { return view2_.lock(); }
    std::shared_ptr<SelectCityView> view3() const { return view3_.lock(); }
    std::shared_ptr<SelectCityView> view4() const { return view4_.lock(); }
    // view1 to view4, left to right.
    std::array<std::shared_ptr<SelectCityView>, 4> tiles() const;

    // Does nothing after loading; the outlets are already connected by then.
    void awakeFromNib() override {}
    void setSelected(bool selected, bool animated = false) override;

    std::string className() const override { return "CitysTableViewCell"; }

    // The same spelling as className(), used to dequeue this cell.
    static constexpr const char* kReuseIdentifier = "CitysTableViewCell";

private:
    // Weak because the cell's view hierarchy owns the tiles.
    std::weak_ptr<SelectCityView> view1_;
    std::weak_ptr<SelectCityView> view2_;
    std::weak_ptr<SelectCityView> view3_;
    std::weak_ptr<SelectCityView> view4_;
};
