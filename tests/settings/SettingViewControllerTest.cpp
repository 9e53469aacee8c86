/*
 * Tests the settings screen itself. On each viewWillAppear it derives the sound, interval and
 * theme labels from the store and falls back on out-of-range or wrongly typed values. It chooses
 * between the background thumbnail and the background label. Rows 0 to 2 of section 0 push the
 * pickers with the screen as their delegate, and the other rows show a sheet, open a link or do
 * nothing. A new interval restarts the main screen's probe timer. Each test opens the screen
 * through the fixture and calls viewWillAppear directly to make it re-read the store without
 * navigating.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/CommonNames.h"
#include "common/ThemeNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/sdk/RatingPrompt.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "settings/DurationViewController.h"
#include "settings/SoundSelectViewController.h"
#include "settings/ThemeSelectViewController.h"
#include "tests/settings/SettingsTestSupport.h"

using platform::Value;

namespace {

using settings_test::sameColor;

// An empty subclass that gives these tests their own suite name while sharing the fixture.
class SettingViewControllerTest : public settings_test::SettingsFixture {};

TEST_F(SettingViewControllerTest, FirstLaunchShowsTheDefaultsInTheThemeColour) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationItem()->title(), std::optional<std::string>("设置"));
    EXPECT_EQ(labels(*screen), (std::vector<std::string>{"提示音1", "3秒", "默认"}));
    // With no background file, the label is shown and the thumbnail is hidden.
    EXPECT_FALSE(screen->bgLabel()->isHidden());
    EXPECT_TRUE(screen->thumbImageView()->isHidden());
    EXPECT_EQ(screen->themeArray(), themeNames());
    ASSERT_EQ(screen->themeArray().size(), 13u);
    EXPECT_EQ(screen->themeArray()[0], "默认");

    const platform::Color theme = RZThemeManager::shareRZThemeManager().colorArray()[0];
    for (const auto& label : {screen->soundLabel(), screen->durationLabel(), screen->themeLabel(), screen->bgLabel()})
        EXPECT_TRUE(sameColor(label->textColor(), theme));
    auto back = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image());
    EXPECT_EQ(back->style(), platform::BarButtonItemStyle::Plain);
    ASSERT_TRUE(back->tintColor());
    EXPECT_TRUE(sameColor(*back->tintColor(), theme));

    back->perform();
    settle();
    // The back button pops to the main screen that the fixture pushed before settings.
    EXPECT_EQ(top(), mainScreen);
}

TEST_F(SettingViewControllerTest, SoundLabelFollowsTheStoredSound) {
    const auto& names = SoundSelectViewController::soundNames();
    // Each case pairs a stored value with the label shown. A missing value, "", "alert0" and a
    // name without the alert prefix all show the no-sound label. "alert1" to "alert12" show the
    // picker's name at that index, and "alert13" or any higher number shows the last name.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(), "无提示音"},          {Value(""), "无提示音"},       {Value("alert0"), "无提示音"},
        {Value("chime"), "无提示音"},   {Value("alert1"), "提示音1"},  {Value("alert6"), "提示音6"},
        {Value("alert7"), names[7]},    {Value("alert12"), names[12]}, {Value("alert13"), "Good Day"},
        {Value("alert40"), "Good Day"},
    };
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    for (const auto& [stored, shown] : cases) {
        defaults().setObject(stored, kAlertSoundKey);
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->soundLabel()->text(), std::optional<std::string>(shown)) << stored.toJson();
    }
    // Indexes 7 and 12 have different names, so those two cases really check different lookups.
    EXPECT_NE(names[7], names[12]);
}

TEST_F(SettingViewControllerTest, IntervalAndThemeLabelsFollowTheStore) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    for (const auto& [stored, shown] : std::vector<std::pair<std::int64_t, std::string>>{
             {0, "3秒"}, {2, "3秒"}, {3, "3秒"}, {10, "10秒"}, {15, "15秒"}}) {
        defaults().setInteger(stored, kTimerDurationKey);
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->durationLabel()->text(), std::optional<std::string>(shown)) << stored;
    }
    for (const auto& [stored, shown] : std::vector<std::pair<std::int64_t, std::string>>{
             {1, themeNames()[1]}, {12, themeNames()[12]}, {13, "默认"}, {-1, "默认"}, {0, "默认"}}) {
        defaults().setInteger(stored, kThemeIndexKey);
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->themeLabel()->text(), std::optional<std::string>(shown)) << stored;
    }
}

TEST_F(SettingViewControllerTest, DamagedPreferencesShowTheDefaults) {
    // Every key holds the wrong type: an array, a map and a string.
    writePreferences(platform::Value(platform::ValueMap{{kAlertSoundKey, platform::ValueArray{1, 2}},
                                                        {kTimerDurationKey, platform::ValueMap{{"seconds", 7}}},
                                                        {kThemeIndexKey, "dark"}})
                         .toJson());
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    // The wrongly typed sound shows the no-sound label, not the first-launch "提示音1".
    EXPECT_EQ(labels(*screen), (std::vector<std::string>{"无提示音", "3秒", "默认"}));

    auto sound = openPicker<SoundSelectViewController>(*screen, 0);
    ASSERT_TRUE(sound);
    // Each picker also falls back to its first row.
    EXPECT_EQ(sound->currentSelectedIndex(), 0);
    sound->onBackAction();
    settle();
    auto duration = openPicker<DurationViewController>(*screen, 1);
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->currentSelectedIndex(), 0);
    duration->onBackAction();
    settle();
    auto theme = openPicker<ThemeSelectViewController>(*screen, 2);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->currentSelectedIndex(), 0);
}

TEST_F(SettingViewControllerTest, BackgroundRowShowsTheStoredPictureOrTheLabel) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    // The background is kept as a file in the documents folder. Its presence decides which view is
    // shown, and its contents decide whether the thumbnail has an image.
    const std::string file = platform::FileManager::documentPath("bg.png");

    auto picture = platform::Bundle::main().pathForResource("main_bg_3", "jpg");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(platform::FileManager::copyItemAtPath(*picture, file));
    screen->viewWillAppear(false);
    EXPECT_FALSE(screen->thumbImageView()->isHidden());
    EXPECT_TRUE(screen->thumbImageView()->image());
    EXPECT_TRUE(screen->bgLabel()->isHidden());

    // Unreadable: the thumbnail stays in place, empty.
    writeFile(file, "no picture at all");
    screen->viewWillAppear(false);
    EXPECT_FALSE(screen->thumbImageView()->isHidden());
    EXPECT_FALSE(screen->thumbImageView()->image());
    EXPECT_TRUE(screen->bgLabel()->isHidden());

    ASSERT_TRUE(platform::FileManager::removeItemAtPath(file));
    screen->viewWillAppear(false);
    EXPECT_TRUE(screen->thumbImageView()->isHidden());
    EXPECT_FALSE(screen->bgLabel()->isHidden());
}

TEST_F(SettingViewControllerTest, ChoiceRowsPushTheirPickersWithTheScreenAsDelegate) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    // Section 0 has four rows (sound, duration, theme, background), and section 1 has two.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);

    auto sound = openPicker<SoundSelectViewController>(*screen, 0);
    ASSERT_TRUE(sound);
    // The delegate is held weakly, so it is compared through lock().
    EXPECT_EQ(sound->delegate().lock().get(), static_cast<SoundSelectViewDelegate*>(screen.get()));
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "the tapped row stays selected";
    sound->onBackAction();
    settle();

    auto duration = openPicker<DurationViewController>(*screen, 1);
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->delegate().lock().get(), static_cast<DurationSelectViewDelegate*>(screen.get()));
    duration->onBackAction();
    settle();

    auto theme = openPicker<ThemeSelectViewController>(*screen, 2);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->delegate().lock().get(), static_cast<ThemeSelectViewDelegate*>(screen.get()));
    theme->onBackAction();
    settle();
    EXPECT_EQ(top(), screen);
    // After three push-and-pop rounds the stack holds only the main screen and settings.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(SettingViewControllerTest, BackgroundRowShowsTheCustomBackgroundSheet) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    // Row 3 of section 0 opens a sheet instead of pushing a screen.
    tapRow(*screen->tableView(), 0, 3);
    auto sheets = platform::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), std::optional<std::string>("自定义背景图片"));
    ASSERT_EQ(sheets[0]->numberOfButtons(), 4);
    const std::vector<std::string> titles = {"拍照", "从相册选择", "恢复成主题默认", "取消"};
    for (long i = 0; i < 4; ++i) EXPECT_EQ(sheets[0]->buttonTitleAtIndex(i), titles[static_cast<size_t>(i)]);
    EXPECT_EQ(sheets[0]->delegate().lock().get(), static_cast<platform::ActionSheetDelegate*>(screen.get()));
    EXPECT_EQ(top(), screen);
}

TEST_F(SettingViewControllerTest, RateRowOpensTheStoreLinkAndShareRowPushesNothing) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    tapRow(*screen->tableView(), 1, 0);
    // The link comes from the main bundle's info entry "RateURL".
    const std::string rateLink = platform::Bundle::main().infoString("RateURL");
    ASSERT_FALSE(rateLink.empty());
    EXPECT_EQ(platform::Application::sharedApplication().openedURLs(), std::vector<std::string>{rateLink});
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(platform::RatingPrompt::sharedInstance()->message(), "敢不敢给个好评？");

    tapRow(*screen->tableView(), 1, 1);
    // Row 1, and row 7 past the end of the section, open nothing, push nothing and show no sheet.
    tapRow(*screen->tableView(), 1, 7);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(platform::Application::sharedApplication().openedURLs().size(), 1u);
    EXPECT_TRUE(platform::ActionSheet::visibleSheets().empty());
}

TEST_F(SettingViewControllerTest, RowsAreShownWithoutInsets) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    const platform::EdgeInsets zero{0, 0, 0, 0};
    EXPECT_EQ(table->separatorInset(), zero);
    EXPECT_EQ(table->layoutMargins(), zero);
    for (const auto& cell : table->visibleCells()) EXPECT_EQ(cell->layoutMargins(), zero);
    // All six rows fit on screen, so every cell's margins are checked.
    EXPECT_EQ(table->visibleCells().size(), 6u);
}

TEST_F(SettingViewControllerTest, ChoosingSevenSecondsWhileMonitoringRestartsTheProbeTimer) {
    showMainScreen();
    mainScreen->startButtonPressed();
    ASSERT_TRUE(mainScreen->isStarted());
    advance(5.0);  // the start notice goes; cycles at 0 and 3
    auto screen = openSettings();
    ASSERT_TRUE(screen);

    std::vector<std::pair<std::int64_t, std::int64_t>> heard;  // (carried, stored then)
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kTimerIntervalChangedNotification, [&heard](const platform::Notification& note) {
            heard.emplace_back(note.object.integerValue(), defaults().integerForKey(kTimerDurationKey));
        });
    auto picker = openPicker<DurationViewController>(*screen, 1);
    ASSERT_TRUE(picker);
    const std::int32_t countBefore = mainScreen->connectCount();
    // Row 4 is "7秒", because the rows start at 3 seconds.
    tapRow(*picker->durationTableView(), 0, 4);  // "7秒"; the settle moves the clock by 1 second
    ASSERT_EQ(heard.size(), 1u);
    // A stored value of 0 in the pair means the notification went out before 7 was written.
    EXPECT_EQ(heard[0], (std::pair<std::int64_t, std::int64_t>{7, 0})) << "the interval was stored before it was told";
    EXPECT_EQ(defaults().integerForKey(kTimerDurationKey), 7);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->durationLabel()->text(), std::optional<std::string>("7秒"));
    EXPECT_EQ(mainScreen->timerInterval(), 7);

    // The clock has reached 1 second after the choice through settle. The old 3-second cycle would
    // already have fired twice by now, so an unchanged count shows it was stopped.
    advance(5.9);  // 6.9 after the choice
    EXPECT_EQ(mainScreen->connectCount(), countBefore);
    advance(0.2);
    // The first probe comes 7 seconds after the choice, and the next one 7 seconds after that.
    EXPECT_EQ(mainScreen->connectCount(), countBefore + 1);
    advance(6.8);  // just before the second cycle
    EXPECT_EQ(mainScreen->connectCount(), countBefore + 1);
    advance(0.2);
    EXPECT_EQ(mainScreen->connectCount(), countBefore + 2);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(SettingViewControllerTest, PickerCallbacksSetTheLabelsUntilTheNextAppearance) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    // Each callback sets its label directly: the sound as its raw name, the duration with the
    // seconds suffix, and the theme as the given name. None of them writes to the store.
    screen->didSelectSoundName("alert9");
    screen->didSelectTheme(themeNames()[4]);
    screen->didSelectDuration(8);
    EXPECT_EQ(labels(*screen), (std::vector<std::string>{"alert9", "8秒", themeNames()[4]}));
    EXPECT_TRUE(logged("-[SettingViewController didSelectSoundName:]   alert9"));
    screen->viewWillAppear(false);
    // Reappearing reads the store again, so the first-launch labels come back.
    EXPECT_EQ(labels(*screen), (std::vector<std::string>{"提示音1", "3秒", "默认"}));
}

TEST_F(SettingViewControllerTest, ThemeActionChecksOnlyTheSender) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    std::vector<std::shared_ptr<platform::Button>> buttons;
    // Five buttons tagged 10 to 14, each starting with the "check" image.
    for (int tag = 10; tag <= 14; ++tag) {
        auto button = std::make_shared<platform::Button>();
        button->setTag(tag);
        button->setImage(platform::Image::imageNamed("check"), platform::ControlStateNormal);
        screen->view()->addSubview(button);
        buttons.push_back(button);
    }
    ASSERT_TRUE(screen->hasAction("didClickThemeAction"));
    // The action is called by name with the third button, tag 12, as its sender. Only that button
    // keeps its image.
    screen->performAction("didClickThemeAction", buttons[2].get());
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(static_cast<bool>(buttons[i]->imageForState(platform::ControlStateNormal)), i == 2)
            << "tag " << 10 + i;
}

}  // namespace
