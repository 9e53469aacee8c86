#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/UIViewToast.h"
#include "leaderboard/LeaderboardClasses.h"
#include "leaderboard/NameEditViewController.h"
#include "leaderboard/SectionListViewController.h"
#include "leaderboard/SectionServerListViewController.h"
#include "monitor/MonitorClasses.h"
#include "monitor/MonitorNames.h"
#include "monitor/ViewController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sdk/SdkClasses.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/VelmoraTest.h"

namespace identity_test {

// One catalogue line of ten fields.
inline std::string line(const std::string& section, const std::string& name) {
    return section + "\t" + name + "\t1001\t127.0.0.1\t7001\t电信一线\t火爆\t0\t2026-03-01\t正常\n";
}

// Stands in for the game screen; it notes what the identity keys held when it was made.
class GameStandIn : public platform::ViewController {
public:
    std::string className() const override { return "GameStandIn"; }
    platform::Value serverAtCreation;
    platform::Value nickAtCreation;
};

// The real main screen as the root of a navigation controller in a shown window, on the real
// storyboard, with a stand-in game screen and a manual clock.
class IdentityFixture : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        platform::registerSdkClasses();
        registerMonitorClasses();
        registerLeaderboardClasses();
        ViewController::setGameScreenFactory([this](int, int, platform::Color, bool, bool, bool) {
            auto& defaults = platform::UserDefaults::standard();
            game = std::make_shared<GameStandIn>();
            game->serverAtCreation = defaults.objectForKey(kServerKey);
            game->nickAtCreation = defaults.objectForKey(kNickKey);
            ++gamesMade;
            return game;
        });
    }

    void TearDown() override {
        window.reset();
        navigation.reset();
        mainScreen.reset();
        game.reset();
        VelmoraTest::TearDown();
    }

    void writeCatalogue(const std::string& text) const {
        writeFile(platform::FileManager::documentPath("serverlist.ini"), text);
    }

    void showMainScreen() {
        auto controller = platform::Storyboard::storyboardWithName("MainView")
                              ->instantiateViewControllerWithIdentifier("ViewController");
        mainScreen = std::dynamic_pointer_cast<ViewController>(controller);
        ASSERT_TRUE(mainScreen);
        navigation = std::make_shared<platform::NavigationController>(mainScreen);
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    // Lets a push or pop finish.
    void settle() { advance(platform::ViewController::kTransitionDuration + 0.05); }

    template <typename T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }

    std::vector<std::string> stackClasses() const {
        std::vector<std::string> names;
        for (const auto& c : navigation->viewControllers()) names.push_back(c->className());
        return names;
    }

    // The texts of a table's rows, as its cells show them.
    static std::vector<std::string> rowTexts(platform::TableView& table) {
        table.layoutIfNeeded();
        std::vector<std::string> texts;
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r) {
            auto cell = table.cellForRowAtIndexPath(platform::IndexPath{0, r});
            texts.push_back(cell ? cell->textLabel()->text().value_or("") : "<not shown>");
        }
        return texts;
    }

    // A tap where the player sees the row showing `text`.
    void tapRow(platform::TableView& table, const std::string& text) {
        table.layoutIfNeeded();
        for (const auto& cell : table.visibleCells()) {
            if (cell->textLabel()->text() != text) continue;
            platform::Rect b = cell->bounds();
            window->tapAt(cell->convertPointTo({b.midX(), b.midY()}, nullptr));
            return;
        }
        ADD_FAILURE() << "no row shows " << text;
    }

    void tapView(platform::View& view) {
        platform::Rect b = view.bounds();
        window->tapAt(view.convertPointTo({b.midX(), b.midY()}, nullptr));
    }

    // The main screen's game button, then the region screen on top.
    std::shared_ptr<SectionListViewController> openRegions() {
        mainScreen->gameAction();
        settle();
        return top<SectionListViewController>();
    }

    // The texts of the toasts shown on a screen's view.
    static std::vector<std::string> toastTexts(platform::View& host) {
        std::vector<std::string> texts;
        for (const auto& box : host.subviews()) {
            if (std::dynamic_pointer_cast<platform::TableView>(box)) continue;
            for (const auto& part : box->subviews())
                if (auto label = std::dynamic_pointer_cast<platform::Label>(part))
                    texts.push_back(label->text().value_or(""));
        }
        return texts;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<ViewController> mainScreen;
    std::shared_ptr<GameStandIn> game;
    int gamesMade = 0;
};

}  // namespace identity_test
