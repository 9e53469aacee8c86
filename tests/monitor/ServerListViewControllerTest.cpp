/*
 * Tests the server selection screen against a nine-line catalogue written before every test, by
 * tapping tiles and bar buttons and then reading what the presenting screen's delegate method
 * received. The fixture runs on a manual clock, so a presentation or dismissal only finishes when
 * `advance` moves time on. Servers must be put in the store before `openScreen`, because the tests
 * expect the stored names to be chosen as soon as the screen opens. `save` performs the right bar
 * button and then advances one second, so an accepted save has fully dismissed by the time it
 * returns.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/RZThemeManager.h"
#include "platform/foundation/DebugConsole.h"
#include "tests/monitor/ServerListTestSupport.h"

using platform::Color;
using serverlist_test::line;
using serverlist_test::namesOf;

namespace {

// Five servers in one section (two rows), two in the next, and two servers of one name.
std::string sampleCatalogue() {
    std::string text;
    // Five servers at four tiles per row need two rows in the first section: four on the first and
    // one on the second.
    for (const char* name : {"天山雪", "洞庭秋", "剑门关", "论剑台", "望月崖"}) text += line("青龙区", name);
    text += line("白虎区", "大漠孤烟", "127.0.0.6");
    text += line("白虎区", "长河落日", "127.0.0.7");
    // Two servers share one name but differ in IP, so the test on shared names can tell which
    // record was handed back.
    text += line("朱雀区", "双子", "127.0.0.11");
    text += line("朱雀区", "双子", "127.0.0.12");
    return text;
}

}  // namespace

class ServerListScreenTest : public serverlist_test::ServerListFixture {
protected:
    void SetUp() override {
        ServerListFixture::SetUp();
        // With a manual clock, dismissal animations only run when `advance` is called.
        useManualClock();
        // The catalogue is written before any test opens the screen, because the screen reads it
        // when it opens.
        writeCatalogue(sampleCatalogue());
    }
    // Saves and lets the dismissal run.
    void save() {
        // Performs the save button as a tap would, and the one-second advance lets an accepted
        // save's dismissal finish.
        screen->navigationItem()->rightBarButtonItem()->perform();
        advance(1.0);
    }
};

TEST_F(ServerListScreenTest, SetUpShowsTheCatalogueBySection) {
    openScreen();
    Color theme = RZThemeManager::shareRZThemeManager().currentThemeColor();
    EXPECT_EQ(screen->title(), "选择服务器");
    auto left = screen->navigationItem()->leftBarButtonItem();
    auto right = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->title(), "取消");
    EXPECT_EQ(right->title(), "保存");
    EXPECT_EQ(left->style(), platform::BarButtonItemStyle::Plain);
    EXPECT_EQ(left->tintColor(), theme);
    EXPECT_EQ(right->tintColor(), theme);
    EXPECT_EQ(table()->separatorStyle(), platform::TableViewCellSeparatorStyle::None);

    auto pull = header();
    ASSERT_TRUE(pull);
    EXPECT_EQ(pull->textColor(), Color::lightGrayColor());
    EXPECT_EQ(pull->titles(), (std::array<std::string, 3>{"下拉更新服务器列表...", "释放开始更新...", "加载中..."}));
    EXPECT_EQ(table()->viewWithTag(kPullToRefreshBackgroundTag)->backgroundColor(), Color::whiteColor());

    EXPECT_EQ(screen->sectionList(), (std::vector<std::string>{"青龙区", "白虎区", "朱雀区"}));
    // Every catalogue line is a record here, both servers of one name included, so the count is 5
    // + 2 + 2 = 9 across three sections.
    EXPECT_EQ(screen->serverListArray().size(), 9u);
    EXPECT_EQ(table()->numberOfSections(), 3);
    // Four tiles per row: ceil(5/4) = 2 rows for the first section, and one row each for the
    // two-server sections.
    EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table()->numberOfRowsInSection(1), 1);
    EXPECT_EQ(table()->numberOfRowsInSection(2), 1);
    EXPECT_EQ(table()->rectForRowAtIndexPath({0, 1}).height(), 40);
    EXPECT_EQ(table()->rectForHeaderInSection(1).height(), 30);

    auto sectionHeader = table()->headerViewForSection(1);
    ASSERT_TRUE(sectionHeader);
    EXPECT_EQ(sectionHeader->backgroundColor(), Color::white(0, 0.4f));
    ASSERT_EQ(sectionHeader->subviews().size(), 1u);
    auto title = std::dynamic_pointer_cast<platform::Label>(sectionHeader->subviews().front());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "白虎区");
    EXPECT_EQ(title->frame(), platform::Rect(10, 0, 300, 30));
    EXPECT_EQ(title->font(), platform::Font::boldSystemFontOfSize(18));
    EXPECT_EQ(title->textColor(), theme);
    EXPECT_EQ(title->textAlignment(), platform::TextAlignment::Left);
}

TEST_F(ServerListScreenTest, ASectionOfFiveHasASecondRowWithOneTile) {
    openScreen();
    auto cell = std::dynamic_pointer_cast<CitysTableViewCell>(table()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    auto tiles = cell->tiles();
    EXPECT_FALSE(tiles[0]->isHidden());
    EXPECT_EQ(tiles[0]->currentCityName(), "望月崖");
    EXPECT_EQ(tiles[0]->titleLabel()->text(), "望月崖");
    EXPECT_TRUE(tiles[1]->isHidden());
    EXPECT_TRUE(tiles[2]->isHidden());
    EXPECT_TRUE(tiles[3]->isHidden());
    EXPECT_EQ(cell->selectionStyle(), platform::TableViewCellSelectionStyle::None);

    auto first = std::dynamic_pointer_cast<CitysTableViewCell>(table()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    std::vector<std::string> shown;
    for (const auto& tile : first->tiles()) shown.push_back(tile->isHidden() ? "-" : tile->currentCityName());
    EXPECT_EQ(shown, (std::vector<std::string>{"天山雪", "洞庭秋", "剑门关", "论剑台"}));
    EXPECT_EQ(first->tiles()[0]->selectButton()->layer().cornerRadius(), 5);
}

TEST_F(ServerListScreenTest, StoredServersAreChosenAndSaveHandsThemBackInStoreOrder) {
    storeServers({"大漠孤烟", "剑门关"});
    openScreen();
    // At open, the chosen names are the stored ones, in store order.
    EXPECT_EQ(screen->selectedCityArray(), (std::vector<std::string>{"大漠孤烟", "剑门关"}));
    EXPECT_TRUE(looksChosen(*tileNamed("大漠孤烟")));
    EXPECT_TRUE(looksChosen(*tileNamed("剑门关")));
    EXPECT_FALSE(looksChosen(*tileNamed("天山雪")));
    EXPECT_EQ(tileNamed("剑门关")->selectButton()->backgroundColor(),
              RZThemeManager::shareRZThemeManager().currentThemeColor());
    EXPECT_EQ(tileNamed("天山雪")->selectButton()->backgroundColor(), Color::clearColor());
    EXPECT_EQ(tileNamed("天山雪")->titleLabel()->textColor(), Color::darkGrayColor());

    save();
    ASSERT_EQ(presenting->received.size(), 1u);
    EXPECT_EQ(namesOf(presenting->received[0]), (std::vector<std::string>{"大漠孤烟", "剑门关"}));
    // The catalogue's own records are handed over.
    EXPECT_EQ(presenting->received[0][0], screen->serverListArray()[5]);
    EXPECT_FALSE(isPresented());
    EXPECT_TRUE(alertMessages().empty());
}

TEST_F(ServerListScreenTest, TapsFlipTilesAndAreLogged) {
    openScreen();
    auto tile = tileNamed("洞庭秋");
    tap(tile);
    EXPECT_TRUE(looksChosen(*tile));
    EXPECT_EQ(screen->selectedCityArray(), (std::vector<std::string>{"洞庭秋"}));
    // `logged` searches the captured debug console lines for this text.
    EXPECT_TRUE(logged("add :洞庭秋"));
    tap(tile);
    EXPECT_FALSE(looksChosen(*tile));
    EXPECT_TRUE(screen->selectedCityArray().empty());
    EXPECT_TRUE(logged("remove :洞庭秋"));
}

TEST_F(ServerListScreenTest, FourChosenIsRefusedUntilOneIsUnchosen) {
    openScreen();
    for (const char* name : {"天山雪", "洞庭秋", "剑门关", "大漠孤烟"}) tapName(name);
    save();
    // Four chosen is over the limit: the screen stays up, nothing is reported and all four stay
    // chosen.
    ASSERT_EQ(alertMessages(), (std::vector<std::string>{"同时监控的服务器数量不得超过3个"}));
    auto alert = platform::AlertView::visibleAlerts().front();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(isPresented());
    EXPECT_TRUE(presenting->received.empty());
    EXPECT_EQ(screen->selectedCityArray().size(), 4u);
    for (const char* name : {"天山雪", "洞庭秋", "剑门关", "大漠孤烟"})
        EXPECT_TRUE(looksChosen(*tileNamed(name))) << name;

    // Closing the alert with its only button, then unchoosing one, leaves three, which saves in
    // the order they were tapped.
    alert->clickButtonAtIndex(0);
    EXPECT_TRUE(alertMessages().empty());
    tapName("洞庭秋");
    save();
    ASSERT_EQ(presenting->received.size(), 1u);
    EXPECT_EQ(namesOf(presenting->received[0]), (std::vector<std::string>{"天山雪", "剑门关", "大漠孤烟"}));
    EXPECT_FALSE(isPresented());
}

TEST_F(ServerListScreenTest, NothingChosenIsRefused) {
    storeServers({"天山雪"});
    openScreen();
    tapName("天山雪");
    save();
    // Unchoosing the only stored server leaves nothing chosen, which is refused with its own
    // alert.
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"最少得保留一个服务器"}));
    EXPECT_TRUE(isPresented());
    EXPECT_TRUE(presenting->received.empty());
    EXPECT_TRUE(screen->selectedCityArray().empty());
}

TEST_F(ServerListScreenTest, StoredNameMissingFromTheCatalogueCountsButIsDropped) {
    storeServers({"旧服"});
    openScreen();
    // A stored name that is not in the catalogue is still in the chosen list but has no tile.
    EXPECT_EQ(screen->selectedCityArray(), (std::vector<std::string>{"旧服"}));
    EXPECT_TRUE(tilesNamed("旧服").empty());

    // It counts toward the limit of three.
    for (const char* name : {"天山雪", "洞庭秋", "剑门关"}) tapName(name);
    save();
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"同时监控的服务器数量不得超过3个"}));
    // Removes the alert directly instead of clicking it, and the next three taps unchoose the
    // tapped servers again, leaving only the missing name.
    platform::OverlayPanel::removeAllPanelsForTesting();
    for (const char* name : {"天山雪", "洞庭秋", "剑门关"}) tapName(name);

    // Alone, it gives the delegate an empty selection.
    save();
    ASSERT_EQ(presenting->received.size(), 1u);
    EXPECT_TRUE(presenting->received[0].empty());
    EXPECT_FALSE(isPresented());
}

// Stored names come first, then tapped ones, and a name chosen again goes to the end instead of
// back to its old place.
TEST_F(ServerListScreenTest, ResultOrderIsStoredThenTappedAndAReChoiceMovesToTheEnd) {
    storeServers({"长河落日", "天山雪"});
    openScreen();
    tapName("天山雪");  // unchosen
    tapName("论剑台");
    tapName("天山雪");  // chosen again: now last
    save();
    ASSERT_EQ(presenting->received.size(), 1u);
    EXPECT_EQ(namesOf(presenting->received[0]), (std::vector<std::string>{"长河落日", "论剑台", "天山雪"}));
}

TEST_F(ServerListScreenTest, ServersOfOneNameShareTheLookAfterARedrawAndTheFirstIsSaved) {
    storeServers({"双子"});
    openScreen();
    auto twins = tilesNamed("双子");
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_TRUE(looksChosen(*twins[0]));
    EXPECT_TRUE(looksChosen(*twins[1]));

    // A tap changes only the tapped tile until the next redraw.
    tap(twins[1]);
    EXPECT_TRUE(looksChosen(*twins[0]));
    EXPECT_FALSE(looksChosen(*twins[1]));
    table()->reloadData();
    twins = tilesNamed("双子");
    EXPECT_FALSE(looksChosen(*twins[0]));
    EXPECT_FALSE(looksChosen(*twins[1]));

    // After a fresh choice of the name, only one record is sent, the first line of that name in
    // catalogue order.
    tap(twins[0]);
    save();
    ASSERT_EQ(presenting->received.size(), 1u);
    ASSERT_EQ(presenting->received[0].size(), 1u);
    EXPECT_EQ(presenting->received[0][0]->serverIP(), "127.0.0.11");
}

TEST_F(ServerListScreenTest, CancelClosesWithoutReporting) {
    storeServers({"天山雪"});
    openScreen();
    tapName("洞庭秋");
    // Cancel goes through the left button; the store must still hold only what was put there
    // before the screen opened.
    screen->navigationItem()->leftBarButtonItem()->perform();
    advance(1.0);
    EXPECT_FALSE(isPresented());
    EXPECT_TRUE(presenting->received.empty());
    EXPECT_EQ(namesOf(RZDBManager::shareDBManager().getServerObjList()), (std::vector<std::string>{"天山雪"}));
}

TEST_F(ServerListScreenTest, MissingOrUnusableCatalogueGivesNoSections) {
    // Each case pairs a label with the file's text, or `nullopt` for no file at all.
    struct Case {
        const char* label;
        std::optional<std::string> file;
    } cases[] = {
        {"no file", std::nullopt},
        {"not UTF-8", line("青龙区", "天山雪") + "\xff\xfe\n"},
        {"contains error", line("青龙区", "terror")},
        {"no ten-field line", "青龙区\t天山雪\n"},
    };
    // The file is removed on every pass so that the no-file case sees none, and each screen is
    // dismissed without animation so the next one can be presented.
    for (const auto& c : cases) {
        std::filesystem::remove(cataloguePath());
        if (c.file) writeCatalogue(*c.file);
        openScreen();
        EXPECT_EQ(table()->numberOfSections(), 0) << c.label;
        presenting->dismissViewControllerAnimated(false);
    }
}

TEST_F(ServerListScreenTest, ACatalogueFilePastItsBoundIsTreatedLikeAnUnreadableOne) {
    openScreen();
    ASSERT_EQ(table()->numberOfSections(), 3);
    // The file grows past its bound (a hole, no disk): a new parse keeps the catalogue shown.
    const int fd = ::open(cataloguePath().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool grown = ::ftruncate(fd, static_cast<off_t>(ServerCatalogue::kMaxFileBytes + 1)) == 0;
    ::close(fd);
    ASSERT_TRUE(grown);
    // Parsing again on the open screen leaves the three sections already shown in place.
    screen->parseListFile();
    table()->reloadData();
    EXPECT_EQ(table()->numberOfSections(), 3);
    presenting->dismissViewControllerAnimated(false);

    // A screen opened on it shows no sections, as for a missing file.
    openScreen();
    // A newly opened screen gets nothing from the oversized file.
    EXPECT_EQ(table()->numberOfSections(), 0);
}
