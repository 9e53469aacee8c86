#pragma once

#include <memory>

#include "monitor/CityView.h"
#include "platform/ui/TableViewCell.h"

// One row of the main screen: three tiles, for the first, second and third server of the row.
class MainTableViewCell : public platform::TableViewCell {
public:
    MainTableViewCell();

    std::shared_ptr<CityView> view1() const { return view1_; }
    void setView1(std::shared_ptr<CityView> view) { view1_ = std::move(view); }
    std::shared_ptr<CityView> view2() const { return view2_; }
    void setView2(std::shared_ptr<CityView> view) { view2_ = std::move(view); }
    std::shared_ptr<CityView> view3() const { return view3_; }
    void setView3(std::shared_ptr<CityView> view) { view3_ = std::move(view); }

    std::string className() const override { return "MainTableViewCell"; }

    static constexpr const char* kReuseIdentifier = "MainTableViewCell";

private:
    std::shared_ptr<CityView> view1_;
    std::shared_ptr<CityView> view2_;
    std::shared_ptr<CityView> view3_;
};
