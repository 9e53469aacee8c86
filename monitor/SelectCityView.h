#pragma once

#include <memory>
#include <string>

#include "monitor/SelectedCityViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletOwner.h"
#include "platform/ui/View.h"

// One toggle tile of the server-selection screen: a server's name on a rounded face that
// takes the theme colour while the server is chosen. Its content comes from the nib
// "SelectCityView"; a tap flips its look at once and tells the delegate the name.
class SelectCityView : public platform::View, public platform::OutletOwner {
public:
    // A tile made by a storyboard cell.
    static std::shared_ptr<SelectCityView> initWithCoder();

    SelectCityView();

    void fillContent(const std::string& name);
    void setSelectedMode(bool selected);
    void selectedButtonPressed(platform::Button& button);

    std::shared_ptr<platform::Button> selectButton() const { return selectButton_.lock(); }
    std::shared_ptr<platform::Label> titleLabel() const { return titleLabel_.lock(); }
    std::weak_ptr<SelectedCityViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SelectedCityViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& currentCityName() const { return currentCityName_; }

    std::string className() const override { return "SelectCityView"; }
    std::string ownerName() const override { return className(); }

    static constexpr double kButtonCornerRadius = 5;

private:
    void loadInterfaceFile();
    // The chosen look: white text on the theme colour; else dark-grey text on clear.
    void showSelectedLook(platform::Button& button, bool selected) const;

    std::weak_ptr<platform::Button> selectButton_;
    std::weak_ptr<platform::Label> titleLabel_;
    std::weak_ptr<SelectedCityViewDelegate> delegate_;
    std::string currentCityName_;
};
