/*
 * Builds the server tile. The constructor names the outlets and the tap action the nib connects.
 * initWithCoder() makes a tile and loads the nib into it. fillContent() and setSelectedMode() then
 * set its name and look each time it is used. A tap reaches selectedButtonPressed(), which flips
 * the button, repaints it through showSelectedLook() and passes the stored name on.
 */
#include "monitor/SelectCityView.h"

#include "common/RZThemeManager.h"
#include "platform/ui/Nib.h"

using platform::Color;

SelectCityView::SelectCityView() {
    declareOutlet("selectButton", selectButton_);
    declareOutlet("titleLabel", titleLabel_);
    registerAction("selectedButtonPressed", [this](platform::View* sender) {
        // A sender that is not a Button is ignored, so the action then does nothing.
        if (auto button = dynamic_cast<platform::Button*>(sender)) selectedButtonPressed(*button);
    });
}

std::shared_ptr<SelectCityView> SelectCityView::initWithCoder() {
    auto tile = std::make_shared<SelectCityView>();
    tile->loadInterfaceFile();
    return tile;
}

void SelectCityView::loadInterfaceFile() {
    auto views = platform::Nib::loadNamed("SelectCityView", this);
    // Checks the outlets declared in the constructor against the load before selectButton() and
    // titleLabel() are used below.
    checkDeclaredOutlets("SelectCityView");
    if (!views.empty()) {
        // Start at the content's size so that the frame the storyboard gives resizes it.
        setBounds(platform::Rect({0, 0}, views.front()->frame().size));
        addSubview(views.front());
    }
    setBackgroundColor(Color::clearColor());
    selectButton()->layer().setCornerRadius(kButtonCornerRadius);
}

void SelectCityView::fillContent(const std::string& name) {
    currentCityName_ = name;
    titleLabel()->setText(name);
}

void SelectCityView::setSelectedMode(bool selected) {
    auto button = selectButton();
    button->setSelected(selected);
    showSelectedLook(*button, selected);
}

void SelectCityView::selectedButtonPressed(platform::Button& button) {
    button.setSelected(!button.isSelected());
    showSelectedLook(button, button.isSelected());
    // The delegate is held weakly: with no live delegate the tap still flips the look but reports
    // nothing.
    if (auto d = delegate_.lock()) d->didClickCity(currentCityName_);
}

void SelectCityView::showSelectedLook(platform::Button& button, bool selected) const {
    if (selected) {
        button.setBackgroundColor(RZThemeManager::shareRZThemeManager().currentThemeColor());
        titleLabel()->setTextColor(Color::whiteColor());
    } else {
        button.setBackgroundColor(Color::clearColor());
        titleLabel()->setTextColor(Color::darkGrayColor());
    }
}
