#include "ServerListClasses.h"

#include "CitysTableViewCell.h"
#include "SelectCityView.h"
#include "ServerListViewController.h"
#include "Storyboard.h"
#include "ViewFactory.h"

void registerServerListClasses() {
    platform::Storyboard::registerController("ServerListViewController",
                                             [] { return std::make_shared<ServerListViewController>(); });
    platform::ViewFactory::registerClass("CitysTableViewCell", [] { return std::make_shared<CitysTableViewCell>(); });
    platform::ViewFactory::registerClass("SelectCityView", [] { return SelectCityView::initWithCoder(); });
}
