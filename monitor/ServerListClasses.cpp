/*
 * Registers factories, by the class names storyboards and nibs use, for the server-selection
 * controller, its cell and its tile; the tile goes through initWithCoder() so it comes with its
 * nib content loaded.
 */
#include "monitor/ServerListClasses.h"

#include "monitor/CitysTableViewCell.h"
#include "monitor/SelectCityView.h"
#include "monitor/ServerListViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewFactory.h"

void registerServerListClasses() {
    platform::Storyboard::registerController("ServerListViewController",
                                             [] { return std::make_shared<ServerListViewController>(); });
    platform::ViewFactory::registerClass("CitysTableViewCell", [] { return std::make_shared<CitysTableViewCell>(); });
    platform::ViewFactory::registerClass("SelectCityView", [] { return SelectCityView::initWithCoder(); });
}
