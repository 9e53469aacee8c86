/*
 * Drives the region, server and name screens through taps on the real main screen, from a
 * serverlist.ini catalogue to stored identity keys. Each test writes a catalogue (or none) and
 * shows the main screen. It opens the region screen with the game action, then settles the manual
 * clock after every push or pop before reading the top controller. NameScreenTest pushes the name
 * screen straight onto the main screen with a fixed server string. It counts the finish
 * notification and notes whether the field still had focus when it was posted.
 */
#include <filesystem>

#include "monitor/MonitorNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "tests/leaderboard/IdentityTestSupport.h"

using identity_test::IdentityFixture;
using identity_test::line;

namespace {

using Strings = std::vector<std::string>;

class IdentityScreensTest : public IdentityFixture {};

// One catalogue scenario: a trace label, the file text, whether the file is written at all, and
// the region rows expected in order.
struct RegionCase {
    const char* label;
    std::string catalogue;
    bool writeFile;
    Strings regions;
    // The servers the last region's screen lists.
    Strings lastRegionServers;
};

TEST_F(IdentityScreensTest, RegionListFollowsTheCatalogueRules) {
    // The second case shows that a region returning after another ("A A B A") is listed once, at
    // its first place. In the "error" case a server named "terrorist" empties the whole region
    // list, not just its own line. "no used line" holds only lines of fewer than ten fields.
    const RegionCase cases[] = {
        {"A A B",
         line("华东区", "s1") + line("华东区", "s2") + line("华南区", "s3"),
         true,
         {"华东区", "华南区"},
         {"s3"}},
        {"A A B A", line("A", "s1") + line("A", "s2") + line("B", "s3") + line("A", "s4"), true, {"A", "B"}, {"s3"}},
        {"error", line("A", "s1") + line("B", "terrorist"), true, {}, {}},
        {"missing file", "", false, {}, {}},
        {"no used line", "a\tb\n\n", true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removed first so that a case with writeFile false cannot find a file written by an
        // earlier case.
        std::filesystem::remove(platform::FileManager::documentPath("serverlist.ini"));
        if (c.writeFile) writeCatalogue(c.catalogue);
        showMainScreen();
        auto regions = openRegions();
        ASSERT_TRUE(regions);
        EXPECT_EQ(regions->title(), "选择大区");
        auto table = regions->sectionTableView();
        EXPECT_EQ(rowTexts(*table), c.regions);
        // The controller's region array must hold exactly what the table shows, so data and cells
        // agree.
        EXPECT_EQ(regions->sectionArrayM(), c.regions);
        if (!c.regions.empty()) {
            // Taps the last listed region; for "A A B" that is the Chinese region holding only s3.
            tapRow(*table, c.regions.back());
            settle();
            auto servers = top<SectionServerListViewController>();
            ASSERT_TRUE(servers);
            EXPECT_EQ(rowTexts(*servers->serverTableView()), c.lastRegionServers);
        }
        // Runs the fixture again so each case gets a new main screen, navigation stack and game
        // factory; gtest still calls TearDown once more after the loop.
        TearDown();
        SetUp();
    }
}

// A appears in two runs (s1, s2, then s4 after B); tapping A lists only its last run.
TEST_F(IdentityScreensTest, SplitRegionListsOnlyItsLastRun) {
    writeCatalogue(line("A", "s1") + line("A", "s2") + line("B", "s3") + line("A", "s4"));
    showMainScreen();
    auto regions = openRegions();
    ASSERT_TRUE(regions);
    tapRow(*regions->sectionTableView(), "A");
    settle();
    auto servers = top<SectionServerListViewController>();
    ASSERT_TRUE(servers);
    EXPECT_EQ(rowTexts(*servers->serverTableView()), Strings{"s4"});
}

TEST_F(IdentityScreensTest, TablesHaveTheirHeightsAndDeselectAfterTheTap) {
    writeCatalogue(line("A", "s1") + line("A", "s2"));
    showMainScreen();
    auto regions = openRegions();
    ASSERT_TRUE(regions);
    auto table = regions->sectionTableView();
    table->layoutIfNeeded();
    // Rows are 44 points high and the section header 30, but no header view is made for it.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 44);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(0).height(), 30);
    EXPECT_FALSE(table->headerViewForSection(0));

    tapRow(*table, "A");
    settle();
    // The region row is no longer selected once the push has settled.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    auto servers = top<SectionServerListViewController>();
    ASSERT_TRUE(servers);
    EXPECT_EQ(servers->title(), "选择服务器");
    auto serverTable = servers->serverTableView();
    serverTable->layoutIfNeeded();
    // Row 1 of section 0, the second server, also gets the 44-point height.
    EXPECT_DOUBLE_EQ(serverTable->rectForRowAtIndexPath({0, 1}).height(), 44);
    EXPECT_DOUBLE_EQ(serverTable->rectForHeaderInSection(0).height(), 30);
}

TEST_F(IdentityScreensTest, ChoosingRegionAndServerOpensTheNameScreenForThem) {
    writeCatalogue(line("A", "s1") + line("B", "S") + line("B", "T"));
    showMainScreen();
    auto regions = openRegions();
    ASSERT_TRUE(regions);
    tapRow(*regions->sectionTableView(), "B");
    settle();
    auto servers = top<SectionServerListViewController>();
    ASSERT_TRUE(servers);
    tapRow(*servers->serverTableView(), "S");
    settle();
    auto name = top<NameEditViewController>();
    ASSERT_TRUE(name);
    // The server string joins region and server with one space: "B" and "S" give "B S".
    EXPECT_EQ(name->serverString(), "B S");
    EXPECT_EQ(name->title(), "角色名");
    auto save = name->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->title(), "完成");
    EXPECT_EQ(save->style(), platform::BarButtonItemStyle::Plain);
    EXPECT_EQ(save->tintColor(), platform::Color::blackColor());
    // Every screen stays on the stack: main, regions, servers, then the name screen on top.
    EXPECT_EQ(stackClasses(), (Strings{"ViewController", "SectionListViewController", "SectionServerListViewController",
                                       "NameEditViewController"}));
}

TEST_F(IdentityScreensTest, BackButtonsAreBlackPicturesThatPopOneScreen) {
    writeCatalogue(line("A", "s1"));
    showMainScreen();
    auto regions = openRegions();
    ASSERT_TRUE(regions);
    tapRow(*regions->sectionTableView(), "A");
    settle();
    tapRow(*top<SectionServerListViewController>()->serverTableView(), "s1");
    settle();
    // Each back button pops exactly one screen: name to servers, servers to regions, regions to
    // main.
    for (const char* expected : {"SectionServerListViewController", "SectionListViewController", "ViewController"}) {
        auto back = navigation->topViewController()->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->image());
        EXPECT_EQ(back->style(), platform::BarButtonItemStyle::Plain);
        EXPECT_EQ(back->tintColor(), platform::Color::blackColor());
        back->perform();
        settle();
        EXPECT_EQ(navigation->topViewController()->className(), expected);
    }
}

// The name screen, shown as the main screen shows it, for "华东区 青龙".
class NameScreenTest : public IdentityFixture {
protected:
    // The main screen is shown first so that its game factory has run and navigation exists before
    // the name screen is pushed on it.
    void SetUp() override {
        IdentityFixture::SetUp();
        showMainScreen();
        openNameScreen();
        platform::NotificationCenter::defaultCenter().addObserver(this, kDidFinishSetServerNameNotification,
                                                                  [this](const platform::Notification&) {
                                                                      ++posts;
                                                                      // Read inside the handler, so the test sees the
                                                                      // focus at the moment of the post rather than after
                                                                      // save returns.
                                                                      fieldFocusedAtPost = field()->isFirstResponder();
                                                                  });
    }

    void openNameScreen() {
        screen = platform::Storyboard::storyboardWithName("MainView")
                     ->instantiate<NameEditViewController>("NameEditViewController");
        // Fixed server text that the accepted-name checks expect to find stored under kServerKey.
        screen->setServerString(std::string("华东区 青龙"));
        navigation->pushViewController(screen, false);
        screen->view()->layoutIfNeeded();
    }

    std::shared_ptr<platform::TextField> field() const { return screen->userNameTextField(); }

    // Types as the player does: a tap on the field, then the keys.
    void typeName(const std::string& text) {
        // A real tap must make the field first responder before insertText; the assert stops the
        // test if it did not.
        tapView(*field());
        ASSERT_TRUE(field()->isFirstResponder());
        field()->insertText(text);
    }

    void save() { screen->navigationItem()->rightBarButtonItem()->perform(); }

    std::shared_ptr<NameEditViewController> screen;
    int posts = 0;
    // Starts true, so only a post made while the field had lost focus can turn it false.
    bool fieldFocusedAtPost = true;
};

// Length counts UTF-16 units. Ten CJK characters are 10 units and pass, while eleven ASCII letters
// fail. Five emoji are 10 units and pass, and six are 12 and fail. Only the exact texts "", "null"
// and "(null)" count as empty; " " and "NULL" are accepted.
TEST_F(NameScreenTest, NameChecksCountUtf16UnitsAndRefuseMissingTexts) {
    const std::string empty = "角色名不能为空";
    const std::string tooLong = "角色名长度不能超过10个字符";
    const std::string astral = "\U0001F600";  // two UTF-16 units
    struct Case {
        std::string name;
        std::string toast;  // none when accepted
    } cases[] = {
        {"", empty},
        {"null", empty},
        {"(null)", empty},
        {" ", ""},
        {"NULL", ""},
        {"一二三四五六七八九十", ""},
        {"abcdefghijk", tooLong},
        {astral + astral + astral + astral + astral, ""},
        {astral + astral + astral + astral + astral + astral, tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name '" + c.name + "'");
        auto& defaults = platform::UserDefaults::standard();
        // Both keys cleared so a refused case can show that nothing at all was stored.
        defaults.removeObjectForKey(kServerKey);
        defaults.removeObjectForKey(kNickKey);
        posts = 0;
        // setText skips the tap and keys; only the value checked on save matters here.
        field()->setText(c.name);
        save();
        if (c.toast.empty()) {
            EXPECT_EQ(posts, 1);
            EXPECT_TRUE(toastTexts(*screen->view()).empty());
            EXPECT_EQ(defaults.stringForKey(kNickKey), c.name);
            EXPECT_EQ(defaults.stringForKey(kServerKey), "华东区 青龙");
        } else {
            EXPECT_EQ(posts, 0);
            EXPECT_EQ(toastTexts(*screen->view()), Strings{c.toast});
            EXPECT_FALSE(defaults.stringForKey(kNickKey));
            EXPECT_FALSE(defaults.stringForKey(kServerKey));
        }
        // Each case on a fresh screen.
        navigation->popToRootViewControllerAnimated(false);
        openNameScreen();
    }
}

TEST_F(NameScreenTest, RefusalToastShowsFiveSecondsAtTheTop) {
    // Saving with the field still empty refuses with the empty-name toast.
    save();
    auto boxes = screen->view()->subviews();
    ASSERT_EQ(toastTexts(*screen->view()), Strings{"角色名不能为空"});
    // The toast is the last subview added; its centre must lie in the top third of the screen.
    auto box = boxes.back();
    EXPECT_LT(box->center().y, screen->view()->bounds().height() / 3);
    // Still shown 5.1 seconds after the save, gone by 5.5.
    advance(0.2 + 4.9);
    EXPECT_EQ(toastTexts(*screen->view()).size(), 1u);
    advance(0.2 + 0.2);
    EXPECT_TRUE(toastTexts(*screen->view()).empty());
}

TEST_F(NameScreenTest, AcceptedNameIsAnnouncedThenStoredAndFlushed) {
    typeName("青龙 玩家");
    save();
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(fieldFocusedAtPost);
    EXPECT_FALSE(field()->isFirstResponder());
    // The main screen made the game while the keys were still unset.
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->serverAtCreation.isNone());
    EXPECT_TRUE(game->nickAtCreation.isNone());
    // Flushed: a store read afresh from disk holds them, exactly as typed.
    platform::UserDefaults fromDisk(platform::UserDefaults::standard().path());
    EXPECT_EQ(fromDisk.stringForKey(kServerKey), "华东区 青龙");
    EXPECT_EQ(fromDisk.stringForKey(kNickKey), "青龙 玩家");
}

TEST_F(NameScreenTest, ReturnKeyEndsEditingWithoutSaving) {
    // The newline acts as the return key: focus ends, the newline is not kept and nothing is
    // posted.
    typeName("abc\n");
    EXPECT_FALSE(field()->isFirstResponder());
    EXPECT_EQ(field()->text(), "abc");
    EXPECT_EQ(posts, 0);
}

TEST_F(NameScreenTest, HeaderIsTwentyPointsHigh) {
    // The first subview of the name screen is its table: one row and a 20-point header.
    auto table = std::dynamic_pointer_cast<platform::TableView>(screen->view()->subviews().front());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(0).height(), 20);
}

// Walks the whole flow by taps and checks that a second game action skips the identity screens
// once a name is stored.
TEST_F(IdentityScreensTest, ConfirmedNameLandsOnTheGameAndLaterVisitsGoStraightThere) {
    writeCatalogue(line("华东区", "青龙") + line("华东区", "白虎"));
    showMainScreen();
    auto regions = openRegions();
    ASSERT_TRUE(regions);
    tapRow(*regions->sectionTableView(), "华东区");
    settle();
    tapRow(*top<SectionServerListViewController>()->serverTableView(), "白虎");
    settle();
    auto name = top<NameEditViewController>();
    ASSERT_TRUE(name);
    tapView(*name->userNameTextField());
    name->userNameTextField()->insertText("小白");
    name->navigationItem()->rightBarButtonItem()->perform();
    settle();
    EXPECT_EQ(stackClasses(), (Strings{"ViewController", "SectionListViewController", "SectionServerListViewController",
                                       "NameEditViewController", "GameStandIn"}));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kServerKey), "华东区 白虎");

    navigation->popToRootViewControllerAnimated(false);
    mainScreen->gameAction();
    settle();
    EXPECT_EQ(stackClasses(), (Strings{"ViewController", "GameStandIn"}));
    // The game factory ran only once across both visits.
    EXPECT_EQ(gamesMade, 1);
}

}  // namespace
