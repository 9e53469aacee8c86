#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/CommonNames.h"
#include "common/RZPlayer.h"
#include "common/RZThemeManager.h"
#include "monitor/MonitorClasses.h"
#include "monitor/RZDBManager.h"
#include "monitor/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/media/AudioPlayer.h"
#include "platform/sdk/SdkClasses.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "settings/SettingViewController.h"
#include "settings/SettingsClasses.h"
#include "tests/support/ResourceOverlay.h"
#include "tests/support/VelmoraTest.h"

namespace settings_test {

inline bool sameColor(const platform::Color& a, const platform::Color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Length of sound N; every sound has a length of its own, so a player's duration names it.
inline double lengthOfSound(int n) {
    auto path = platform::Bundle::main().pathForResource("alert" + std::to_string(n), "mp3");
    auto player = path ? platform::AudioPlayer::create(*path) : nullptr;
    return player ? player->duration() : -1.0;
}

// The application as start-up leaves it on a first launch ("alertSound" holds "alert1"): the
// real main screen from the real storyboard at the root of a navigation controller in a shown
// window, a private home, a manual clock, the internet reachable and no sound output.
class SettingsFixture : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        platform::registerSdkClasses();
        registerMonitorClasses();
        registerSettingsClasses();
        velmora::test::ResourceOverlay::setInfo(
            home() + "/info-overlay.json",
            platform::ValueMap{{"StandIn", platform::ValueMap{{"InternetReachable", true}}}});
        defaults().setObject(platform::Value("alert1"), kAlertSoundKey);
    }

    void TearDown() override {
        window.reset();
        navigation.reset();
        mainScreen.reset();
        VelmoraTest::TearDown();
    }

    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    // Replaces the stored settings with this Preferences.json, as a launch would read it.
    void writePreferences(const std::string& json) {
        writeFile(home() + "/Preferences.json", json);
        platform::UserDefaults::resetStandardForTesting();
        RZThemeManager::resetForTesting();
    }

    void showMainScreen() {
        mainScreen =
            platform::Storyboard::storyboardWithName("MainView")->instantiate<ViewController>("ViewController");
        navigation = std::make_shared<platform::NavigationController>(mainScreen);
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    // Lets pushes and pops finish.
    void settle() { advance(1.0); }

    std::shared_ptr<platform::ViewController> top() const { return navigation->topViewController(); }

    // The main screen's "设置", as the player taps it.
    std::shared_ptr<SettingViewController> openSettings() {
        if (!mainScreen) showMainScreen();
        mainScreen->navigationItem()->rightBarButtonItem()->perform();
        settle();
        auto screen = std::dynamic_pointer_cast<SettingViewController>(top());
        EXPECT_TRUE(screen) << "the settings button did not open the settings screen";
        return screen;
    }

    // A row tap as the table reports it to its delegate.
    void tapRow(platform::TableView& table, long section, long row) {
        auto delegate = table.delegate().lock();
        ASSERT_TRUE(delegate) << "the table has no delegate";
        delegate->didSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(row, section));
        settle();
    }

    template <typename Picker>
    std::shared_ptr<Picker> openPicker(SettingViewController& settings, long row) {
        tapRow(*settings.tableView(), 0, row);
        auto picker = std::dynamic_pointer_cast<Picker>(top());
        EXPECT_TRUE(picker) << "row " << row << " did not open its picker";
        return picker;
    }

    // Label texts of the settings screen: sound, interval, theme.
    static std::vector<std::string> labels(SettingViewController& screen) {
        return {screen.soundLabel()->text().value_or(""), screen.durationLabel()->text().value_or(""),
                screen.themeLabel()->text().value_or("")};
    }

    std::shared_ptr<ViewController> mainScreen;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::Window> window;
};

}  // namespace settings_test
