/*
 * Registers factories by class name: four screens with the storyboard and the row cell with the
 * view factory. Each factory makes a new shared instance on every call.
 */
#include "leaderboard/LeaderboardClasses.h"

#include "leaderboard/BoardListViewController.h"
#include "leaderboard/BoardTableViewCell.h"
#include "leaderboard/NameEditViewController.h"
#include "leaderboard/SectionListViewController.h"
#include "leaderboard/SectionServerListViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewFactory.h"

void registerLeaderboardClasses() {
    // Each string must equal the class name that the storyboard gives the scene.
    platform::Storyboard::registerController("SectionListViewController",
                                             [] { return std::make_shared<SectionListViewController>(); });
    platform::Storyboard::registerController("SectionServerListViewController",
                                             [] { return std::make_shared<SectionServerListViewController>(); });
    platform::Storyboard::registerController("NameEditViewController",
                                             [] { return std::make_shared<NameEditViewController>(); });
    platform::Storyboard::registerController("BoardListViewController",
                                             [] { return std::make_shared<BoardListViewController>(); });
    // The cell is registered with the view factory rather than the storyboard, because it is a
    // view and not a screen.
    platform::ViewFactory::registerClass("BoardTableViewCell", [] { return std::make_shared<BoardTableViewCell>(); });
}
