/*
 * Registers the main screen, its row cell and its tiles under the names storyboards and nibs use.
 * It must run before any of them is loaded.
 */
#include "monitor/MonitorClasses.h"

#include "monitor/CityView.h"
#include "monitor/MainTableViewCell.h"
#include "monitor/ViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewFactory.h"

void registerMonitorClasses() {
    platform::Storyboard::registerController("ViewController", [] { return std::make_shared<ViewController>(); });
    platform::ViewFactory::registerClass("MainTableViewCell", [] { return std::make_shared<MainTableViewCell>(); });
    // Tiles built from interface files go through initWithCoder and so get the white rim.
    platform::ViewFactory::registerClass("CityView", [] { return CityView::initWithCoder(); });
}
