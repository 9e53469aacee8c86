#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "monitor/CitysTableViewCell.h"
#include "monitor/RZDBManager.h"
#include "monitor/SelectCityView.h"
#include "monitor/ServerListClasses.h"
#include "monitor/ServerListViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/VelmoraTest.h"

namespace serverlist_test {

// One catalogue line of ten fields.
inline std::string line(const std::string& section, const std::string& name, const std::string& ip = "127.0.0.1",
                        int port = 7001) {
    return section + "\t" + name + "\t1001\t" + ip + "\t" + std::to_string(port) +
           "\t电信一线\t火爆\t0\t2026-03-01\t正常\n";
}

inline std::vector<std::string> namesOf(const std::vector<std::shared_ptr<ServerObject>>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& s : list) out.push_back(s->serverName().value_or("<missing>"));
    return out;
}

// Stands in for the main screen: it presents the selection screen and hears the selection.
class PresentingScreen : public platform::ViewController, public ServerListViewControllDelegate {
public:
    void didAddNewCitys(const std::vector<std::shared_ptr<ServerObject>>& list) override { received.push_back(list); }
    std::vector<std::vector<std::shared_ptr<ServerObject>>> received;
};

// A window with a presenting screen, a catalogue in the documents folder, and the server store
// of this test's home folder.
class ServerListFixture : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        registerServerListClasses();
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        presenting = std::make_shared<PresentingScreen>();
        window->setRootViewController(presenting);
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        screen.reset();
        navigation.reset();
        window.reset();
        presenting.reset();
        VelmoraTest::TearDown();
    }

    std::string cataloguePath() const { return platform::FileManager::documentPath("serverlist.ini"); }
    void writeCatalogue(const std::string& text) const { writeFile(cataloguePath(), text); }

    // Stores servers as the main screen does, by name, in this order.
    void storeServers(const std::vector<std::string>& names) {
        auto& store = RZDBManager::shareDBManager();
        for (const auto& name : names) {
            ServerObject server;
            server.setServerName(name);
            server.setSectionName(std::string("青龙区"));
            server.setServerIP(std::string("127.0.0.1"));
            server.setServerPort(7001);
            ASSERT_TRUE(store.addServerObj(server));
        }
    }

    // Presents the screen from the storyboard in its own navigation controller, as the main
    // screen does, and lets the presentation finish.
    void openScreen() {
        screen = platform::Storyboard::storyboardWithName("MainView")
                     ->instantiate<ServerListViewController>("ServerListViewController");
        ASSERT_TRUE(screen);
        screen->setDelegate(std::static_pointer_cast<ServerListViewControllDelegate>(presenting));
        navigation = std::make_shared<platform::NavigationController>(screen);
        presenting->presentViewController(navigation, false);
        ASSERT_TRUE(screen->isViewLoaded());
        table()->layoutIfNeeded();
    }

    bool isPresented() const { return presenting->presentedViewController() != nullptr; }

    std::shared_ptr<platform::TableView> table() const { return screen->serverListTableView(); }
    std::shared_ptr<RivoPullToRefreshView> header() const { return pullToRefreshView(*table()); }

    // The shown tiles that stand for a server name, top to bottom, left to right.
    std::vector<std::shared_ptr<SelectCityView>> tilesNamed(const std::string& name) const {
        std::vector<std::shared_ptr<SelectCityView>> found;
        auto t = table();
        t->layoutIfNeeded();
        for (const auto& indexPath : t->indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<CitysTableViewCell>(t->cellForRowAtIndexPath(indexPath));
            if (!cell) continue;
            for (const auto& tile : cell->tiles())
                if (tile && !tile->isHidden() && tile->currentCityName() == name) found.push_back(tile);
        }
        return found;
    }

    std::shared_ptr<SelectCityView> tileNamed(const std::string& name) const {
        auto tiles = tilesNamed(name);
        return tiles.empty() ? nullptr : tiles.front();
    }

    // A tap where the player sees the tile.
    void tap(const std::shared_ptr<SelectCityView>& tile) {
        ASSERT_TRUE(tile);
        platform::Rect b = tile->bounds();
        window->tapAt(tile->convertPointTo({b.midX(), b.midY()}, nullptr));
    }
    void tapName(const std::string& name) { tap(tileNamed(name)); }

    static bool looksChosen(const SelectCityView& tile) {
        return tile.selectButton()->isSelected() && tile.titleLabel()->textColor() == platform::Color::whiteColor();
    }

    // The messages of the alerts on screen, in the order shown.
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& alert : platform::AlertView::visibleAlerts()) out.push_back(alert->message().value_or(""));
        return out;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<PresentingScreen> presenting;
    std::shared_ptr<ServerListViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
};

}  // namespace serverlist_test
