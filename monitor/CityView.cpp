/*
 * Builds tiles from the "CityView" nib and fills them from a server object. The nib's labels
 * arrive through outlets declared in the constructor, so they are only usable after
 * loadInterfaceFile.
 */
#include "monitor/CityView.h"

#include "common/RZThemeManager.h"
#include "platform/ui/Nib.h"

using platform::Color;

CityView::CityView() {
    declareOutlet("cityNameLabel", cityNameLabel_);
    declareOutlet("temperatureLabel", temperatureLabel_);
    declareOutlet("sectionLabel", sectionLabel_);
}

// The shape comes from loadInterfaceFile. The white one-point rim is added only here.
std::shared_ptr<CityView> CityView::initWithCoder() {
    auto tile = std::make_shared<CityView>();
    tile->loadInterfaceFile();
    tile->layer().setBorderWidth(1);
    tile->layer().setBorderColor(Color::whiteColor());
    return tile;
}

std::shared_ptr<CityView> CityView::initWithFrame(platform::Rect frame) {
    auto tile = std::make_shared<CityView>();
    tile->setFrame(frame);
    tile->loadInterfaceFile();
    return tile;
}

// Outlets are checked after loading so the check sees what the nib connected.
void CityView::loadInterfaceFile() {
    auto views = platform::Nib::loadNamed("CityView", this);
    checkDeclaredOutlets("CityView");
    // An empty nib adds no content, but the tile is still rounded and clipped.
    if (!views.empty()) addSubview(views.front());
    layer().setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
}

// All three labels must be connected and alive, because each outlet's locked pointer is used
// directly.
void CityView::fillContent(const ServerObject& server) {
    cityNameLabel()->setText(server.serverName());
    if (!server.isOpen()) {
        temperatureLabel()->setText(std::string("未开服"));
        // A closed server gets a dark translucent face.
        setBackgroundColor(Color::white(0, 0.6f));
    } else {
        temperatureLabel()->setText(std::string("已开服"));
        setBackgroundColor(RZThemeManager::shareRZThemeManager().currentThemeColor());
    }
    sectionLabel()->setText(server.sectionName());
    // Asks for a redraw so the new colour and texts are shown.
    setNeedsDisplay();
}
