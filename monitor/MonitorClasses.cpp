#include "MonitorClasses.h"

#include "CityView.h"
#include "MainTableViewCell.h"
#include "Storyboard.h"
#include "ViewController.h"
#include "ViewFactory.h"

void registerMonitorClasses() {
    platform::Storyboard::registerController("ViewController", [] { return std::make_shared<ViewController>(); });
    platform::ViewFactory::registerClass("MainTableViewCell", [] { return std::make_shared<MainTableViewCell>(); });
    platform::ViewFactory::registerClass("CityView", [] { return CityView::initWithCoder(); });
}
