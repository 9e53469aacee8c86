/*
 * Helpers for main-screen tests. makeServer builds a fully filled ServerObject. RecordingScreen is
 * registered as a storyboard controller, so the screens the main screen opens by identifier are
 * recorded along with the delegate they are given. MainScreenFixture prepares the clock, the class
 * registrations, the storyboard overlay and reachability in SetUp. A test must call showMainScreen
 * before pressStart, startTitle, attemptLine, rows, row or tileText, because each of them reads
 * through `screen`. storeServers and storedNames go straight to the shared RZDBManager, with no
 * transaction.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/RZPlayer.h"
#include "monitor/MainTableViewCell.h"
#include "monitor/MonitorClasses.h"
#include "monitor/RZDBManager.h"
#include "monitor/ServerListScreen.h"
#include "monitor/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/SdkClasses.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

namespace mainscreen_test {

// The IP defaults to loopback. Both descriptions are the section or the name with a fixed suffix
// appended, so two servers in one section share a section description.
inline std::shared_ptr<ServerObject> makeServer(const std::string& name, const std::string& section, int port,
                                                const std::string& ip = "127.0.0.1") {
    auto server = std::make_shared<ServerObject>();
    server->setSectionName(section);
    server->setServerName(name);
    server->setServerIP(ip);
    server->setServerPort(port);
    server->setSectionDescription(section + "大区");
    server->setServerDescription(name + "服");
    return server;
}

// A screen the main screen opens by storyboard identifier; remembers a delegate when it is the
// selection screen.
class RecordingScreen : public platform::ViewController, public ServerListScreen {
public:
    // The delegate is held weakly, so delegate() returns null once the object that set it is
    // destroyed; this screen never keeps its delegate alive.
    void setDelegate(std::weak_ptr<ServerListViewControllDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<ServerListViewControllDelegate> delegate() const { return delegate_.lock(); }
    std::string className() const override { return "RecordingScreen"; }

private:
    std::weak_ptr<ServerListViewControllDelegate> delegate_;
};

// The main screen in a window, as start-up shows it, over the real storyboard (plus scenes for
// the screens it opens), with a private home, a manual clock and stand-in answers.
class MainScreenFixture : public velmora::test::VelmoraTest {
protected:
    // RecordingScreen is registered with the storyboard before installStoryboardWithOtherScenes
    // names it as the class for the three extra scene identifiers. Reachability starts as true; a
    // test that needs it off calls setInternetReachable(false).
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        platform::registerSdkClasses();
        registerMonitorClasses();
        platform::Storyboard::registerController("RecordingScreen", [] { return std::make_shared<RecordingScreen>(); });
        installStoryboardWithOtherScenes();
        setInternetReachable(true);
    }

    // Releases the window, then the navigation controller, then the screen, following the
    // ownership chain set up by showMainScreen, before the base class tears down the home.
    void TearDown() override {
        window.reset();
        navigation.reset();
        screen.reset();
        VelmoraTest::TearDown();
    }

    void installStoryboardWithOtherScenes() {
        velmora::test::ResourceOverlay::useStoryboardWithScenes(
            home() + "/test-resources",
            {"ServerListViewController", "SettingViewController", "SectionListViewController"}, "RecordingScreen");
    }

    // Writes the flag under the nested keys StandIn then InternetReachable into an info overlay
    // file inside the test home.
    void setInternetReachable(bool reachable) {
        velmora::test::ResourceOverlay::setInfo(
            home() + "/info-overlay.json",
            platform::ValueMap{{"StandIn", platform::ValueMap{{"InternetReachable", reachable}}}});
    }

    // Adds the records one at a time in the given order, without checking existence first and
    // without a transaction.
    void storeServers(const std::vector<std::shared_ptr<ServerObject>>& servers) {
        for (const auto& server : servers) RZDBManager::shareDBManager().addServerObj(*server);
    }

    // Dereferences each serverName without checking it, so every stored record must have a name,
    // which makeServer always sets.
    std::vector<std::string> storedNames() {
        std::vector<std::string> names;
        for (const auto& server : RZDBManager::shareDBManager().getServerObjList())
            names.push_back(*server->serverName());
        return names;
    }

    // Start-up's part: the main screen from the storyboard as the root of a navigation
    // controller in a shown window.
    void showMainScreen() {
        // The scene "ViewController" from the "MainView" storyboard must cast to the monitor
        // ViewController; otherwise the helper stops before building the navigation stack.
        auto controller = platform::Storyboard::storyboardWithName("MainView")
                              ->instantiateViewControllerWithIdentifier("ViewController");
        screen = std::dynamic_pointer_cast<ViewController>(controller);
        ASSERT_TRUE(screen) << "the scene did not make the main screen";
        navigation = std::make_shared<platform::NavigationController>(screen);
        window = std::make_shared<platform::Window>();
        window->setRootViewController(navigation);
        // Making the window key and visible is what the final assertion relies on to load the
        // screen's view.
        window->makeKeyAndVisible();
        ASSERT_TRUE(screen->isViewLoaded());
    }

    void pressStart() { screen->startButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside); }
    // A missing title reads as an empty string, and so does a missing label text in attemptLine.
    std::string startTitle() { return screen->startButton()->titleForState(platform::ControlStateNormal).value_or(""); }
    std::string attemptLine() { return screen->connectInfoLabel()->text().value_or(""); }

    // Only section 0 is counted, so rows() assumes the table has a single section.
    long rows() { return screen->currentServersTableView()->numberOfRowsInSection(0); }
    std::shared_ptr<MainTableViewCell> row(long r) {
        return std::dynamic_pointer_cast<MainTableViewCell>(
            screen->currentServersTableView()->cellForRowAtIndexPath(platform::IndexPath{0, r}));
    }
    static std::shared_ptr<CityView> tile(const std::shared_ptr<MainTableViewCell>& cell, int k) {
        // Any k other than 0 or 1 selects view3, so k=2 and k=7 both return the third tile.
        return k == 0 ? cell->view1() : k == 1 ? cell->view2() : cell->view3();
    }
    // "name/状态/section" of a tile, "hidden" when hidden.
    std::string tileText(long r, int k) {
        auto cell = row(r);
        // A null or non-MainTableViewCell cell gives "no row" instead of a crash, so an assertion
        // on the text can report it.
        if (!cell) return "no row";
        auto t = tile(cell, k);
        if (t->isHidden()) return "hidden";
        return t->cityNameLabel()->text().value_or("") + "/" + t->temperatureLabel()->text().value_or("") + "/" +
               t->sectionLabel()->text().value_or("");
    }

    // Lets the probe sockets work for real until every record in `servers` is open.
    bool waitOpen(const std::vector<std::shared_ptr<ServerObject>>& servers) {
        // runUntil keeps polling this predicate, which is true only when every record reports
        // isOpen; an empty list is true at once.
        return runUntil([&] {
            for (const auto& s : servers)
                if (!s->isOpen()) return false;
            return true;
        });
    }

    // Set by showMainScreen and released in TearDown.
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::Window> window;
};

}  // namespace mainscreen_test
