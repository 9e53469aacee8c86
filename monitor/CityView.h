#pragma once

#include <memory>

#include "monitor/ServerObject.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletOwner.h"
#include "platform/ui/View.h"

// One tile of the main screen: a server's name, whether it is open, and its section, on a
// round face that is dark while the server is closed and in the theme colour once it is open.
// Its content comes from the nib "CityView".
class CityView : public platform::View, public platform::OutletOwner {
public:
    // A tile made by a storyboard (the main screen's cell): content, rounding and a white rim.
    static std::shared_ptr<CityView> initWithCoder();
    // A tile made in code: the same without the rim.
    static std::shared_ptr<CityView> initWithFrame(platform::Rect frame);

    CityView();

    void fillContent(const ServerObject& server);

    std::shared_ptr<platform::Label> cityNameLabel() const { return cityNameLabel_.lock(); }
    std::shared_ptr<platform::Label> temperatureLabel() const { return temperatureLabel_.lock(); }
    std::shared_ptr<platform::Label> sectionLabel() const { return sectionLabel_.lock(); }

    std::string className() const override { return "CityView"; }
    std::string ownerName() const override { return className(); }

    static constexpr double kCornerRadius = 45;

private:
    // Loads the nib with the tile as its owner and puts its first view inside the tile.
    void loadInterfaceFile();

    std::weak_ptr<platform::Label> cityNameLabel_;
    std::weak_ptr<platform::Label> temperatureLabel_;
    std::weak_ptr<platform::Label> sectionLabel_;
};
