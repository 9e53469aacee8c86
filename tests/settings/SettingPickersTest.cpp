/*
 * Tests the three pickers reached from the settings screen: sound from row 0, duration from row 1
 * and theme from row 2. Each test starts from the screen that SetUp opens, pushes a picker with
 * openPicker, and taps rows with tapRow. The checks cover the rows, checkmarks, text colours,
 * delegate callbacks, stored defaults, the flushed preferences file and the shared player. A
 * picker is left through onBackAction or its save button, and settle() lets the pop finish so that
 * top() is the settings screen again. Every read of a row first scrolls it into view, because only
 * visible rows yield a cell.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/CommonNames.h"
#include "common/ThemeNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "settings/DurationViewController.h"
#include "settings/SoundSelectViewController.h"
#include "settings/ThemeSelectViewController.h"
#include "tests/settings/SettingsTestSupport.h"

using platform::Value;

namespace {

using settings_test::lengthOfSound;
using settings_test::sameColor;

// The prototype cell's text colour in the storyboard.
const platform::Color kPrototypeTextColor = platform::Color::rgba(0x3c / 255.0f, 0x3c / 255.0f, 0x3c / 255.0f);

class SettingPickersTest : public settings_test::SettingsFixture {
protected:
    // A fatal assertion here skips the test body, so no test runs with a null `settings`.
    void SetUp() override {
        SettingsFixture::SetUp();
        settings = openSettings();
        ASSERT_TRUE(settings);
    }

    // Rows that carry the checkmark, among all rows (scrolled into view one by one).
    static std::vector<long> checkedRows(platform::TableView& table) {
        std::vector<long> rows;
        for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = visibleCell(table, row);
            // A row whose cell still cannot be fetched is left out, as if it were unchecked.
            if (cell && cell->accessoryType() == platform::TableViewCellAccessoryType::Checkmark) rows.push_back(row);
        }
        return rows;
    }

    // Scrolls so the row's bottom edge meets the table's bottom edge, then fetches its cell. For
    // example, a row ending at y=700 in a 600-high table gives offset 100, while rows inside the
    // first screen keep offset 0. Resetting to 0 first makes the result independent of where an
    // earlier call left the table. The returned cell can be null.
    static std::shared_ptr<platform::TableViewCell> visibleCell(platform::TableView& table, long row) {
        table.setContentOffset({0, 0});
        const platform::Rect rect = table.rectForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
        const double bottom = rect.maxY() - table.bounds().height();
        if (bottom > 0) table.setContentOffset({0, bottom});
        return table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
    }

    static std::vector<std::string> texts(platform::TableView& table) {
        std::vector<std::string> out;
        for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = visibleCell(table, row);
            out.push_back(cell ? cell->textLabel()->text().value_or("") : "<none>");
        }
        return out;
    }

    // Reads the preferences file under home(), capped at the store's size limit. A missing or
    // unreadable file counts as empty, so the check is false. It matches a substring, so callers
    // try both JSON spacings.
    bool preferencesFileHolds(const std::string& fragment) const {
        return platform::FileManager::contentsAtPath(home() + "/Preferences.json",
                                                     platform::UserDefaults::kMaxFileBytes)
                   .value_or("")
                   .find(fragment) != std::string::npos;
    }

    double playingLength() const {
        auto player = RZPlayer::sharePlayer().mainPlayer();
        // Returns -1 when there is no main player, so a length comparison fails instead of
        // dereferencing null.
        return player ? player->duration() : -1.0;
    }

    std::shared_ptr<SettingViewController> settings;
};

// The rows run from 3 to 10 seconds, so the checked row is seconds minus 3. For example, 5 gives
// row 2 and 10 gives row 7. An unset value, or any value up to 3, checks row 0, and 11 has no row,
// so nothing is checked.
TEST_F(SettingPickersTest, IntervalPickerRowsAndCheckmarks) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::vector<long>>> cases = {
        {std::nullopt, {0}}, {0, {0}}, {1, {0}}, {2, {0}}, {3, {0}}, {5, {2}}, {10, {7}}, {11, {}},
    };
    for (const auto& [stored, checked] : cases) {
        if (stored)
            defaults().setInteger(*stored, kTimerDurationKey);
        else
            defaults().removeObjectForKey(kTimerDurationKey);
        auto picker = openPicker<DurationViewController>(*settings, 1);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->navigationItem()->title(), std::optional<std::string>("选择连接时间间隔"));
        auto table = picker->durationTableView();
        EXPECT_EQ(texts(*table), (std::vector<std::string>{"3秒", "4秒", "5秒", "6秒", "7秒", "8秒", "9秒", "10秒"}));
        EXPECT_EQ(checkedRows(*table), checked) << (stored ? std::to_string(*stored) : "unset");
        // Every row is expected to be 50 points high; only row 0 is measured.
        EXPECT_EQ(table->rectForRowAtIndexPath(platform::IndexPath::indexPathForRow(0, 0)).height(), 50);
        picker->onBackAction();
        settle();
        EXPECT_EQ(top(), settings);
    }
    // The last case stored 11. Because it is still 11, opening the picker and going back wrote
    // nothing.
    EXPECT_EQ(defaults().integerForKey(kTimerDurationKey), 11) << "going back stored something";
}

// Records each chosen value together with what the store held at that moment, which shows whether
// the callback came before or after storing.
struct DurationHeard : DurationSelectViewDelegate {
    void didSelectDuration(std::int64_t seconds) override {
        heard.emplace_back(seconds, platform::UserDefaults::standard().integerForKey(kTimerDurationKey));
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> heard;
};

TEST_F(SettingPickersTest, TappingFiveSecondsTellsThenStoresThenCloses) {
    auto picker = openPicker<DurationViewController>(*settings, 1);
    ASSERT_TRUE(picker);
    auto listener = std::make_shared<DurationHeard>();
    picker->setDelegate(listener);
    // Row 2 is the "5秒" row.
    tapRow(*picker->durationTableView(), 0, 2);
    // The stored half being 0 means the delegate was told before 5 was written.
    EXPECT_EQ(listener->heard, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 0}}));
    EXPECT_EQ(defaults().integerForKey(kTimerDurationKey), 5);
    // Checks that the change reached the file on disk, not only the in-memory defaults.
    EXPECT_TRUE(preferencesFileHolds("\"timerDuration\": 5") || preferencesFileHolds("\"timerDuration\":5"))
        << "not flushed";
    // A tap alone closes the picker, with no save step, and the settings label is updated straight
    // away.
    EXPECT_EQ(top(), settings);
    EXPECT_EQ(settings->durationLabel()->text(), std::optional<std::string>("5秒"));
}

TEST_F(SettingPickersTest, SoundPickerRowsColoursAndCheckmarks) {
    auto picker = openPicker<SoundSelectViewController>(*settings, 0);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->navigationItem()->title(), std::optional<std::string>("选择开服提示音"));
    auto save = picker->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->title(), std::optional<std::string>("保存"));
    ASSERT_TRUE(save->tintColor());
    // The save button takes the current theme colour.
    EXPECT_TRUE(sameColor(*save->tintColor(), RZThemeManager::shareRZThemeManager().currentThemeColor()));

    auto table = picker->selectedTableView();
    auto rows = texts(*table);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows, SoundSelectViewController::soundNames());
    EXPECT_EQ(rows[0], "无提示音");
    EXPECT_EQ(rows[6], "提示音6");
    EXPECT_EQ(rows[13], "Good Day");
    // In a fresh fixture, row 1 is checked, matching the stored starting sound.
    EXPECT_EQ(checkedRows(*table), std::vector<long>{1});
    picker->onBackAction();
    settle();

    // An empty Value and an empty string both check row 0, "alert13" checks the last row, and
    // "alert14" is past the 14 rows, so nothing is checked.
    for (const auto& [stored, checked] : std::vector<std::pair<Value, std::vector<long>>>{
             {Value(), {0}}, {Value(""), {0}}, {Value("alert13"), {13}}, {Value("alert14"), {}}}) {
        defaults().setObject(stored, kAlertSoundKey);
        auto again = openPicker<SoundSelectViewController>(*settings, 0);
        ASSERT_TRUE(again);
        EXPECT_EQ(checkedRows(*again->selectedTableView()), checked) << stored.toJson();
        again->onBackAction();
        settle();
    }
}

// Scrolling down and up again reuses the cells; each row keeps its own colour.
TEST_F(SettingPickersTest, ReusedCellsKeepTheirRowColours) {
    auto sound = openPicker<SoundSelectViewController>(*settings, 0);
    ASSERT_TRUE(sound);
    auto soundTable = sound->selectedTableView();
    for (int pass = 0; pass < 2; ++pass) {
        // Walking from the last row to the first, twice, makes later cells come from the reuse
        // queue. A colour left over from another row would show up on the second pass.
        for (long row = 13; row >= 0; --row) {
            auto cell = visibleCell(*soundTable, row);
            ASSERT_TRUE(cell);
            // Only the last sound row is red; the other sound rows keep the storyboard colour.
            const platform::Color expected = row == 13 ? platform::Color::redColor() : kPrototypeTextColor;
            EXPECT_TRUE(sameColor(cell->textLabel()->textColor(), expected)) << "sound row " << row << " pass " << pass;
        }
    }
    sound->onBackAction();
    settle();

    auto theme = openPicker<ThemeSelectViewController>(*settings, 2);
    ASSERT_TRUE(theme);
    auto themeTable = theme->themeTableView();
    const auto& colors = RZThemeManager::shareRZThemeManager().colorArray();
    for (int pass = 0; pass < 2; ++pass) {
        for (long row = 12; row >= 0; --row) {
            auto cell = visibleCell(*themeTable, row);
            ASSERT_TRUE(cell);
            // Theme rows 0 to 11 take their colour from the theme manager's colour array at the
            // same index, and row 12 keeps the storyboard colour.
            const platform::Color expected = row == 12 ? kPrototypeTextColor : colors[static_cast<size_t>(row)];
            EXPECT_TRUE(sameColor(cell->textLabel()->textColor(), expected)) << "theme row " << row << " pass " << pass;
            auto icon = cell->imageView()->image();
            if (row == 0)
                EXPECT_FALSE(icon) << "the default theme has no icon";
            else
                EXPECT_EQ(icon, platform::Image::imageNamed("theme_icon_" + std::to_string(row)))
                    << "theme row " << row;
        }
    }
}

TEST_F(SettingPickersTest, TappedSoundPreviewsWithoutStoringUntilSaved) {
    auto picker = openPicker<SoundSelectViewController>(*settings, 0);
    ASSERT_TRUE(picker);
    tapRow(*picker->selectedTableView(), 0, 3);
    // While previewing, the settings label shows the raw file name, not the display name.
    EXPECT_EQ(settings->soundLabel()->text(), std::optional<std::string>("alert3"));
    EXPECT_EQ(checkedRows(*picker->selectedTableView()), std::vector<long>{3});
    EXPECT_DOUBLE_EQ(playingLength(), lengthOfSound(3));
    // The preview plays once, not in a loop.
    EXPECT_EQ(RZPlayer::sharePlayer().mainPlayer()->numberOfLoops(), 1);
    EXPECT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());

    tapRow(*picker->selectedTableView(), 0, 5);
    EXPECT_DOUBLE_EQ(playingLength(), lengthOfSound(5));
    // Row 0 lets the preview run on.
    tapRow(*picker->selectedTableView(), 0, 0);
    // Row 0 does not stop or replace the preview, so the row 5 sound is still the one loaded.
    EXPECT_DOUBLE_EQ(playingLength(), lengthOfSound(5));
    // Previewing leaves the store at its starting sound.
    EXPECT_EQ(defaults().stringForKey(kAlertSoundKey), std::optional<std::string>("alert1"));

    picker->onBackAction();
    settle();
    EXPECT_EQ(top(), settings);
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying()) << "leaving did not pause the preview";
    EXPECT_EQ(defaults().stringForKey(kAlertSoundKey), std::optional<std::string>("alert1"));
    // On reappearing, the settings screen reads the store again, so the preview label is replaced
    // by the stored sound's display name.
    EXPECT_EQ(settings->soundLabel()->text(), std::optional<std::string>("提示音1"));
}

TEST_F(SettingPickersTest, SavingStoresTheCheckedSound) {
    // Each case is a row to tap, the name expected in the store, and the label expected on the
    // settings screen. Row 0 stores "alert0", not an empty value.
    for (const auto& [row, stored, shown] : std::vector<std::tuple<long, std::string, std::string>>{
             {5, "alert5", "提示音5"}, {13, "alert13", "Good Day"}, {0, "alert0", "无提示音"}}) {
        auto picker = openPicker<SoundSelectViewController>(*settings, 0);
        ASSERT_TRUE(picker);
        tapRow(*picker->selectedTableView(), 0, row);
        // Performing the save button stores the checked sound, stops playback and closes the
        // picker.
        picker->navigationItem()->rightBarButtonItem()->perform();
        settle();
        EXPECT_EQ(top(), settings);
        EXPECT_EQ(defaults().stringForKey(kAlertSoundKey), std::optional<std::string>(stored));
        EXPECT_TRUE(preferencesFileHolds("\"" + stored + "\"")) << "not flushed";
        EXPECT_EQ(settings->soundLabel()->text(), std::optional<std::string>(shown));
        EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());
    }
    // No sound saved: the alert tone plays nothing.
    RZPlayer::sharePlayer().startPlay();
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());
    // The player holds no main player at all after this start, not merely a paused one.
    EXPECT_FALSE(RZPlayer::sharePlayer().mainPlayer());
}

TEST_F(SettingPickersTest, PreviewReplacesTheAlertToneAndLeavingPausesIt) {
    // Starts from a tone that is already playing, so the test can check that a preview takes the
    // player over.
    RZPlayer::sharePlayer().startPlay();  // the monitor's looping tone, sound 1
    ASSERT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());
    auto picker = openPicker<SoundSelectViewController>(*settings, 0);
    ASSERT_TRUE(picker);
    tapRow(*picker->selectedTableView(), 0, 9);
    EXPECT_DOUBLE_EQ(playingLength(), lengthOfSound(9));
    // The preview replaces the looping tone with a single play of sound 9.
    EXPECT_EQ(RZPlayer::sharePlayer().mainPlayer()->numberOfLoops(), 1);
    picker->onBackAction();
    settle();
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());

    // The tone itself is paused by leaving too.
    RZPlayer::sharePlayer().startPlay();
    auto again = openPicker<SoundSelectViewController>(*settings, 0);
    ASSERT_TRUE(again);
    // Opening the picker without a tap leaves the running tone alone.
    EXPECT_TRUE(RZPlayer::sharePlayer().checkIsPlaying());
    again->navigationItem()->rightBarButtonItem()->perform();
    settle();
    // Saving pauses the tone just as going back does.
    EXPECT_FALSE(RZPlayer::sharePlayer().checkIsPlaying());
}

TEST_F(SettingPickersTest, ThemePickerCheckmarksAndChoice) {
    for (const auto& [stored, checked] :
         std::vector<std::pair<std::int64_t, std::vector<long>>>{{12, {12}}, {13, {}}, {-1, {}}, {0, {0}}}) {
        defaults().setInteger(stored, kThemeIndexKey);
        auto picker = openPicker<ThemeSelectViewController>(*settings, 2);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->navigationItem()->title(), std::optional<std::string>("选择门派主题"));
        EXPECT_EQ(texts(*picker->themeTableView()), themeNames());
        EXPECT_EQ(checkedRows(*picker->themeTableView()), checked) << stored;
        picker->onBackAction();
        settle();
    }
}

// Records each theme name together with the index stored when the callback ran.
struct ThemeHeard : ThemeSelectViewDelegate {
    void didSelectTheme(const std::string& name) override {
        heard.emplace_back(name, platform::UserDefaults::standard().integerForKey(kThemeIndexKey));
    }
    std::vector<std::pair<std::string, std::int64_t>> heard;
};

TEST_F(SettingPickersTest, ChoosingAThemeRecoloursTheSettingsScreen) {
    defaults().setInteger(12, kThemeIndexKey);
    auto picker = openPicker<ThemeSelectViewController>(*settings, 2);
    ASSERT_TRUE(picker);
    // Row 3 is tapped while index 12 is stored. The tap closes the picker at once and stores 3.
    tapRow(*picker->themeTableView(), 0, 3);
    EXPECT_EQ(top(), settings);
    EXPECT_EQ(defaults().integerForKey(kThemeIndexKey), 3);
    EXPECT_TRUE(preferencesFileHolds("\"themeIndex\": 3") || preferencesFileHolds("\"themeIndex\":3"));
    EXPECT_EQ(settings->themeLabel()->text(), std::optional<std::string>(themeNames()[3]));
    const platform::Color theme3 = RZThemeManager::shareRZThemeManager().colorArray()[3];
    // The four value labels and the back button all take the newly chosen theme's colour.
    for (const auto& label :
         {settings->soundLabel(), settings->durationLabel(), settings->themeLabel(), settings->bgLabel()})
        EXPECT_TRUE(sameColor(label->textColor(), theme3));
    auto back = settings->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back && back->tintColor());
    EXPECT_TRUE(sameColor(*back->tintColor(), theme3));

    // Back to the default: the delegate hears the name before the index is stored.
    auto again = openPicker<ThemeSelectViewController>(*settings, 2);
    ASSERT_TRUE(again);
    auto listener = std::make_shared<ThemeHeard>();
    again->setDelegate(listener);
    tapRow(*again->themeTableView(), 0, 0);
    // The stored half of 3 is the index from before this tap.
    EXPECT_EQ(listener->heard, (std::vector<std::pair<std::string, std::int64_t>>{{"默认", 3}}));
    EXPECT_EQ(defaults().integerForKey(kThemeIndexKey), 0);
    EXPECT_EQ(settings->themeLabel()->text(), std::optional<std::string>("默认"));
}

}  // namespace
