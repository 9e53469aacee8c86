/*
 * Tests loading screens from JSON storyboards and nibs. The fixture registers view and controller
 * classes by name, then builds the storyboard "Test" from kStoryboard; each test instantiates a
 * scene and checks how named outlets, actions, table prototype cells and static cells are bound.
 * Faults are covered as well: missing scenes, unknown view or controller classes, missing outlets
 * or actions, outlets given the wrong class and files over the size bound. Each fault is logged
 * with the storyboard and scene named and still yields a usable object. Outlets are weak_ptr
 * members declared by name in constructors, so the tests lock() them to reach the bound views.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewFactory.h"
#include "tests/platform/ui/ControllerTestSupport.h"

using namespace platform;

namespace {

// A cell with an outlet and a nib-style awakening.
class TileCell : public TableViewCell {
public:
    // Declared as the outlet "nameLabel", which a prototype or nib binds to the label inside this
    // cell.
    std::weak_ptr<Label> nameLabel;
    // Counts awakeFromNib calls; the tests expect exactly one per cell built from a prototype or
    // nib.
    int awoken = 0;
    TileCell() { declareOutlet("nameLabel", nameLabel); }
    void awakeFromNib() override { ++awoken; }
    std::string className() const override { return "TileCell"; }
};

// The storyboard sets this controller as its own table's data source and delegate through "owner",
// and the journal records viewDidLoad and every action in call order.
class MainScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::weak_ptr<Label> infoLabel;
    std::weak_ptr<Button> startButton;
    std::weak_ptr<TableView> table;
    std::vector<std::string> journal;
    bool outletsReadyAtLoad = false;

    MainScreen() {
        // The outlet name differs from the member name; the storyboard's "outlet" values match the
        // name given here.
        declareOutlet("connectInfoLabel", infoLabel);
        declareOutlet("startButton", startButton);
        declareOutlet("table", table);
        registerAction("startButtonPressed",
                       [this](View* sender) { journal.push_back("start from " + sender->className()); });
        registerAction("tileTapped", [this](View*) { journal.push_back("tile"); });
        // A bar button item calls this with a null sender, which the test sees as "edit"; a view
        // sender would log "edit?".
        registerAction("editButtonPressed", [this](View* sender) { journal.push_back(sender ? "edit?" : "edit"); });
    }
    void viewDidLoad() override {
        // True only if all three outlets resolve when viewDidLoad runs, which proves binding
        // happens before that call.
        outletsReadyAtLoad = infoLabel.lock() && startButton.lock() && table.lock();
        journal.push_back("viewDidLoad");
    }
    long numberOfRowsInSection(TableView&, long) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        // Cells come from the prototype registered under "TileCell"; if the cast fails, the row
        // gets no cell.
        auto cell = std::dynamic_pointer_cast<TileCell>(t.dequeueReusableCellWithIdentifier("TileCell"));
        if (!cell) return nullptr;
        // The label text comes from the row, so row 0 shows "server 0".
        if (auto label = cell->nameLabel.lock()) label->setText("server " + std::to_string(ip.row));
        return cell;
    }
    std::string className() const override { return "MainScreen"; }
};

class SettingsScreen : public ViewController, public TableViewDelegate {
public:
    std::weak_ptr<Label> soundLabel;
    SettingsScreen() { declareOutlet("soundLabel", soundLabel); }
    std::string className() const override { return "SettingsScreen"; }
};

// A view that owns the outlets of its nib, as a tile does.
class CityTile : public View, public OutletOwner {
public:
    std::string className() const override { return "CityTile"; }
};

// Four scenes. MainScreen has labels, a button, a table with a prototype cell and a bar button
// item. Broken uses the MainScreen class but declares none of its outlets, and adds an unknown
// view class and an unknown action. Unregistered names a controller class that is never
// registered. SettingsScreen's root view is a static table. Scenes with no "class" key are built
// by the controller registered under the scene's own name.
const char* kStoryboard = R"({
  "scenes": {
    "MainScreen": {
      "title": "当前监控的服务器",
      "navigationItem": {"leftBarButtonItem": {"title": "编辑", "style": "plain", "action": "editButtonPressed"}},
      "view": {
        "class": "View", "frame": [0, 0, 320, 504], "autoresizingMask": ["flexibleWidth", "flexibleHeight"],
        "properties": {"backgroundColor": "#ffffff"},
        "subviews": [
          {"class": "Label", "frame": [10, 10, 300, 20], "outlet": "connectInfoLabel", "properties": {"text": "未开启监控"}},
          {"class": "Button", "frame": [10, 40, 100, 40], "outlet": "startButton", "properties": {"title": "开始监控"},
           "actions": [{"event": "touchUpInside", "action": "startButtonPressed"}]},
          {"class": "TableView", "frame": [0, 100, 320, 400], "outlet": "table", "dataSource": "owner", "delegate": "owner",
           "properties": {"rowHeight": 110, "separatorStyle": "none"},
           "prototypes": {
             "TileCell": {"class": "TileCell", "frame": [0, 0, 320, 110], "subviews": [
               {"class": "Label", "frame": [0, 0, 100, 20], "outlet": "nameLabel"},
               {"class": "Button", "frame": [200, 0, 100, 40], "properties": {"title": "tile"},
                "actions": [{"event": "touchUpInside", "action": "tileTapped"}]}]}}}
        ]
      }
    },
    "Broken": {
      "class": "MainScreen",
      "view": {"subviews": [{"class": "NoSuchView"},
                            {"class": "Button", "actions": [{"event": "touchUpInside", "action": "noSuchAction"}]}]}
    },
    "Unregistered": {"class": "GhostController", "view": {"subviews": [{"class": "Label", "properties": {"text": "幽灵"}}]}},
    "SettingsScreen": {
      "view": {"class": "TableView", "frame": [0, 0, 320, 504], "delegate": "owner", "staticSections": [
        {"headerTitle": "设置", "cells": [
          {"class": "TableViewCell", "frame": [0, 0, 320, 50], "subviews": [
            {"class": "Label", "outlet": "soundLabel", "frame": [200, 10, 100, 30], "properties": {"text": "无提示音"}}]},
          {"class": "TableViewCell", "properties": {"text": "评分", "accessoryType": "disclosureIndicator"}}]}]}
    }
  }
})";

class StoryboardTest : public controller_test::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Classes must be registered before the storyboard is built and its scenes instantiated,
        // so the names in kStoryboard resolve.
        ViewFactory::registerClass("TileCell", [] { return std::make_shared<TileCell>(); });
        ViewFactory::registerClass("CityTile", [] { return std::make_shared<CityTile>(); });
        Storyboard::registerController("MainScreen", [] { return std::make_shared<MainScreen>(); });
        Storyboard::registerController("SettingsScreen", [] { return std::make_shared<SettingsScreen>(); });
        storyboard = Storyboard::storyboardWithContents("Test", Value::fromJson(kStoryboard));
    }
    std::shared_ptr<Storyboard> storyboard;
};

TEST_F(StoryboardTest, InstantiateBindsOutletsAndActionsBeforeViewDidLoad) {
    // Instantiating sets the title but loads no view: isViewLoaded is false and viewDidLoad has
    // not run until view() is first called.
    auto main = storyboard->instantiate<MainScreen>("MainScreen");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->title(), "当前监控的服务器");
    EXPECT_FALSE(main->isViewLoaded());
    EXPECT_TRUE(main->journal.empty());

    auto view = main->view();
    EXPECT_TRUE(main->outletsReadyAtLoad);
    EXPECT_EQ(main->journal, (std::vector<std::string>{"viewDidLoad"}));
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 504));
    EXPECT_EQ(view->autoresizingMask(), unsigned(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight));
    EXPECT_EQ(main->infoLabel.lock()->text(), "未开启监控");
    EXPECT_TRUE(main->infoLabel.lock()->isDescendantOf(view.get()));
    EXPECT_EQ(main->outlet<Button>("startButton"), main->startButton.lock());

    // The button sends itself as the sender, so the action records its class name.
    main->startButton.lock()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(main->journal.back(), "start from Button");
    // The bar button item runs the controller's action named in the scene's navigationItem.
    main->navigationItem()->leftBarButtonItem()->perform();
    EXPECT_EQ(main->journal.back(), "edit");
    EXPECT_EQ(main->navigationItem()->leftBarButtonItem()->title(), "编辑");
}

// Each cell built from a prototype holds its own outlets, so the scene never gains "nameLabel".
// The tile button's action is not registered on the cell, so it reaches the scene's "tileTapped",
// and nothing is logged as a missing outlet.
TEST_F(StoryboardTest, PrototypeCellsOwnTheirOutletsAndPassUnknownActionsToTheScene) {
    auto main = storyboard->instantiate<MainScreen>("MainScreen");
    main->view();
    auto table = main->table.lock();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->separatorStyle(), TableViewCellSeparatorStyle::None);
    table->reloadData();
    auto cell = std::dynamic_pointer_cast<TileCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "TileCell");
    EXPECT_EQ(cell->awoken, 1);
    EXPECT_EQ(cell->frame().height(), 110);
    ASSERT_TRUE(cell->nameLabel.lock());
    EXPECT_EQ(cell->nameLabel.lock()->text(), "server 0");
    EXPECT_TRUE(cell->nameLabel.lock()->isDescendantOf(cell->contentView().get()));
    // The prototype's outlet bound to the cell, not to the scene controller.
    EXPECT_FALSE(main->hasOutlet("nameLabel"));
    // Each row has its own cell with its own outlets.
    auto second = std::dynamic_pointer_cast<TileCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(second);
    EXPECT_NE(second->nameLabel.lock(), cell->nameLabel.lock());

    std::shared_ptr<Button> tileButton;
    for (auto& v : cell->contentView()->subviews()) {
        if (auto b = std::dynamic_pointer_cast<Button>(v)) tileButton = b;
    }
    ASSERT_TRUE(tileButton);
    tileButton->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(main->journal.back(), "tile");
    EXPECT_FALSE(logged("has no outlet"));
}

// For a static table the cells' outlets bind to the scene controller, and the root table takes the
// controller as its delegate.
TEST_F(StoryboardTest, StaticTablesGiveTheirCellsOutletsToTheScene) {
    auto settings = storyboard->instantiate<SettingsScreen>("SettingsScreen");
    auto table = std::dynamic_pointer_cast<TableView>(settings->view());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->delegate().lock(), std::dynamic_pointer_cast<TableViewDelegate>(settings));
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    // The first cell's frame sets its row height to 50; the second has no frame and gets the
    // default height.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 50);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), TableView::kDefaultRowHeight);
    ASSERT_TRUE(settings->soundLabel.lock());
    EXPECT_EQ(settings->soundLabel.lock()->text(), "无提示音");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->displayedText(), "评分");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
}

// A missing scene is logged, but the caller still gets a controller with a view, whether asked for
// untyped or as MainScreen.
TEST_F(StoryboardTest, AMissingSceneIsReportedAndGivesAPlaceholder) {
    auto plain = storyboard->instantiateViewControllerWithIdentifier("ServerListViewController");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(logged("Storyboard 'Test' has no scene 'ServerListViewController'"));
    EXPECT_TRUE(plain->view());

    auto typed = storyboard->instantiate<MainScreen>("Nope");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(logged("no scene 'Nope'"));
    typed->view();
    // Its outlets are placeholders, reported once each, never null.
    EXPECT_TRUE(logged("MainScreen: missing outlet 'connectInfoLabel'") || logged("has no outlet 'connectInfoLabel'"));
    // The outlet is never null, so a caller can use it without checking.
    ASSERT_TRUE(typed->infoLabel.lock());
    typed->infoLabel.lock()->setText("安全");
}

// Each fault in the Broken scene is logged with the storyboard and scene named. The unknown class
// and the unknown action still leave two subviews, and placeholder outlets let viewDidLoad see all
// three outlets as ready.
TEST_F(StoryboardTest, FaultsInASceneAreNamedAndBuiltAround) {
    auto broken = storyboard->instantiate<MainScreen>("Broken");
    auto view = broken->view();
    EXPECT_TRUE(logged("Storyboard 'Test' scene 'Broken': MainScreen has no outlet 'connectInfoLabel'"));
    EXPECT_TRUE(logged("Storyboard 'Test' scene 'Broken': unknown view class 'NoSuchView'"));
    EXPECT_TRUE(logged("Storyboard 'Test' scene 'Broken': MainScreen has no action 'noSuchAction'"));
    EXPECT_EQ(view->subviews().size(), 2u);
    ASSERT_TRUE(broken->startButton.lock());
    broken->startButton.lock()->setTitle("ok");
    EXPECT_TRUE(broken->outletsReadyAtLoad);
    // An outlet asked for by name that never existed.
    auto missing = broken->outlet<Label>("nothingHere");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(logged("MainScreen: missing outlet 'nothingHere'"));
    // Asking again for the same missing name returns the same object as before.
    EXPECT_EQ(broken->outlet<Label>("nothingHere"), missing);
}

// A view that its class's factory fills (as a view that loads its own nib is filled).
class FilledTile : public View {
public:
    // The factory always adds one Label, so a view made through it has exactly one subview, unlike
    // a bare FilledTile.
    static std::shared_ptr<View> made() {
        auto tile = std::make_shared<FilledTile>();
        tile->addSubview(std::make_shared<Label>());
        return tile;
    }
    std::string className() const override { return "FilledTile"; }
};

class TileScreen : public ViewController {
public:
    std::weak_ptr<FilledTile> tile;
    bool filledAtLoad = false;
    TileScreen() { declareOutlet("tile", tile); }
    // True only if the tile outlet exists and already has subviews when viewDidLoad runs, that is,
    // it was made by the registered factory.
    void viewDidLoad() override { filledAtLoad = tile.lock() && !tile.lock()->subviews().empty(); }
    std::string className() const override { return "TileScreen"; }
};

// A replaced file may give an outlet a view of another class: the screen gets a detached
// placeholder of the declared class, made as the files make that class, and the fault is named
// with the file and scene.
TEST_F(StoryboardTest, AnOutletOfAnotherClassGetsAPlaceholderOfTheDeclaredClass) {
    ViewFactory::registerClass("FilledTile", [] { return FilledTile::made(); });
    Storyboard::registerController("TileScreen", [] { return std::make_shared<TileScreen>(); });
    // Each row builds a scene where one outlet is given the wrong class, or a class that is not
    // registered.
    const struct {
        const char* scene;
        const char* outlet;
        const char* given;
    } cases[] = {
        {"MainScreen", "connectInfoLabel", "Button"},
        {"MainScreen", "startButton", "Label"},
        {"MainScreen", "table", "View"},
        {"MainScreen", "startButton", "NoSuchView"},
        {"TileScreen", "tile", "Label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.outlet) + " as a " + c.given);
        DebugConsole::startCapture();
        // The four outlet names with their declared classes. Every generated scene lists all four,
        // so for MainScreen "tile" is extra and for TileScreen the three MainScreen outlets are
        // extra.
        const std::map<std::string, std::string> rightClass = {
            {"connectInfoLabel", "Label"}, {"startButton", "Button"}, {"table", "TableView"}, {"tile", "FilledTile"}};
        std::string outlets;
        for (const auto& [name, right] : rightClass) {
            // Builds entries such as {"class": "Label", "outlet": "connectInfoLabel"} joined by
            // commas, in the map's sorted key order.
            outlets += std::string(outlets.empty() ? "" : ", ") + R"({"class": ")" +
                       (name == c.outlet ? std::string(c.given) : right) + R"(", "outlet": ")" + name + "\"}";
        }
        auto swapped = Storyboard::storyboardWithContents(
            "Swapped", Value::fromJson(R"({"scenes": {")" + std::string(c.scene) + R"(": {"view": {"subviews": [)" +
                                       outlets + "]}}}}"));
        auto screen = swapped->instantiateViewControllerWithIdentifier(c.scene);
        auto view = screen->view();
        ASSERT_TRUE(view);
        // All four entries become subviews, the wrongly classed one included.
        EXPECT_EQ(view->subviews().size(), 4u) << "the given view stays where the file puts it";
        std::shared_ptr<View> member;
        if (auto main = std::dynamic_pointer_cast<MainScreen>(screen)) {
            EXPECT_TRUE(main->outletsReadyAtLoad);
            // Picks the member that matches the outlet this row swapped.
            member = std::string(c.outlet) == "connectInfoLabel" ? std::shared_ptr<View>(main->infoLabel.lock())
                     : std::string(c.outlet) == "startButton"    ? std::shared_ptr<View>(main->startButton.lock())
                                                                 : std::shared_ptr<View>(main->table.lock());
        } else {
            auto tiles = std::dynamic_pointer_cast<TileScreen>(screen);
            ASSERT_TRUE(tiles);
            EXPECT_TRUE(tiles->filledAtLoad);
            auto tile = tiles->tile.lock();
            ASSERT_TRUE(tile);
            EXPECT_EQ(tile->subviews().size(), 1u) << "made by its class's factory";
            member = tile;
        }
        ASSERT_TRUE(member);
        // The declared-class object given to the screen is not in any hierarchy.
        EXPECT_FALSE(member->superview()) << "a detached placeholder";
        // The message names the storyboard, the scene and the scene's own name as the class, e.g.
        // "Storyboard 'Swapped' scene 'TileScreen': TileScreen's outlet 'tile' is a ".
        EXPECT_TRUE(logged(std::string("Storyboard 'Swapped' scene '") + c.scene + "': " + c.scene + "'s outlet '" +
                           c.outlet + "' is a "));
        EXPECT_TRUE(logged("not the declared class; a placeholder stands in"));
        EXPECT_TRUE(screen->hasOutlet(c.outlet));
    }
}

TEST_F(StoryboardTest, AnUnregisteredControllerClassStillLoadsItsScene) {
    // With no controller class registered, the scene still builds its view, here one label with
    // its text.
    auto ghost = storyboard->instantiateViewControllerWithIdentifier("Unregistered");
    EXPECT_TRUE(logged("no controller class 'GhostController' is registered for scene 'Unregistered'"));
    ASSERT_EQ(ghost->view()->subviews().size(), 1u);
    EXPECT_EQ(ghost->view()->subviews()[0]->displayedText(), "幽灵");
    // Asking for another class than the scene makes.
    auto wrong = storyboard->instantiate<SettingsScreen>("MainScreen");
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(logged("scene 'MainScreen' made a MainScreen, not the class asked for"));
}

TEST_F(StoryboardTest, StoryboardsAndNibsLoadFromTheResources) {
    std::string dir = velmora::test::makeTempDir("uinav-resources");
    writeFile(dir + "/Fixture.storyboard.json", kStoryboard);
    writeFile(dir + "/TileView.nib.json",
              R"({"views": [{"class": "View", "frame": [0, 0, 90, 90],
                             "subviews": [{"class": "Label", "outlet": "cityNameLabel", "properties": {"text": "无名"}}]}]})");
    // The temporary directory comes first in the resource path, ahead of the source tree's
    // resources, and the bundle is reloaded so lookups by name see it.
    setenv("VELMORA_RESOURCES", (dir + ":" + VELMORA_SOURCE_DIR + "/resources").c_str(), 1);
    Bundle::main().reloadForTesting();

    auto fromFile = Storyboard::storyboardWithName("Fixture");
    EXPECT_TRUE(fromFile->hasScene("MainScreen"));
    auto main = fromFile->instantiate<MainScreen>("MainScreen");
    // A controller remembers the storyboard that made it.
    EXPECT_EQ(main->storyboard(), fromFile);
    main->view();
    EXPECT_TRUE(main->outletsReadyAtLoad);

    // The application's own storyboard parses.
    auto real = Storyboard::storyboardWithName("MainView");
    EXPECT_FALSE(logged("MainView' was not found"));
    EXPECT_FALSE(logged("is not valid JSON"));

    auto none = Storyboard::storyboardWithName("Missing");
    EXPECT_TRUE(logged("Storyboard 'Missing' was not found among the resources"));
    // A storyboard that was not found still returns a controller for any identifier.
    EXPECT_TRUE(none->instantiateViewControllerWithIdentifier("X"));

    CityTile tile;
    // With the tile as owner, the nib's outlet binds to the owner, while the label stays inside
    // the nib's top-level view.
    auto views = Nib::loadNamed("TileView", &tile);
    ASSERT_EQ(views.size(), 1u);
    auto label = tile.outlet<Label>("cityNameLabel");
    EXPECT_EQ(label->text(), "无名");
    EXPECT_TRUE(label->isDescendantOf(views[0].get()));
    // An unknown nib gives an empty list, and the miss is logged.
    EXPECT_TRUE(Nib::loadNamed("NoSuchNib").empty());
    EXPECT_TRUE(logged("Nib 'NoSuchNib' was not found among the resources"));
}

TEST_F(StoryboardTest, ANibWithoutOwnerBindsToTheOwnerViewsInsideIt) {
    // With no owner, outlets bind to the top-level view that declares them, here the TileCell,
    // which is also woken exactly once.
    auto views = Nib::loadContents(
        "Cell", Value::fromJson(
                    R"({"views": [{"class": "TileCell", "subviews": [{"class": "Label", "outlet": "nameLabel"}]}]})"));
    ASSERT_EQ(views.size(), 1u);
    auto cell = std::dynamic_pointer_cast<TileCell>(views[0]);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->nameLabel.lock());
    EXPECT_EQ(cell->awoken, 1);
    // Contents without "views" give no views and are logged.
    EXPECT_TRUE(Nib::loadContents("Empty", Value::fromJson("{}")).empty());
    EXPECT_TRUE(logged("Nib 'Empty' has no \"views\""));
}

TEST_F(StoryboardTest, StoryboardsAndNibsPastTheirBoundAreNotLoaded) {
    const std::string dir = home() + "/resources";
    std::filesystem::create_directories(dir);
    setenv("VELMORA_RESOURCES", (dir + ":" + VELMORA_SOURCE_DIR + "/resources").c_str(), 1);
    Bundle::main().reloadForTesting();
    // Valid JSON padded with blanks up to the bound, then one blank more.
    std::string storyboardText = R"({"scenes": {"Big": {"view": {"class": "View"}}}})";
    // Trailing blanks keep the JSON valid while making the text exactly kMaxFileBytes long.
    storyboardText.resize(Storyboard::kMaxFileBytes, ' ');
    std::string nibText = R"({"views": [{"class": "View"}]})";
    nibText.resize(Nib::kMaxFileBytes, ' ');

    writeFile(dir + "/Big.storyboard.json", storyboardText);
    writeFile(dir + "/Big.nib.json", nibText);
    // A file of exactly the bound still loads.
    EXPECT_TRUE(Storyboard::storyboardWithName("Big")->hasScene("Big"));
    EXPECT_EQ(Nib::loadNamed("Big").size(), 1u);

    // One byte past the bound is refused: the storyboard has no scenes and the nib gives no views,
    // and each is logged with the bound and the file's path.
    writeFile(dir + "/Big.storyboard.json", storyboardText + " ");
    writeFile(dir + "/Big.nib.json", nibText + " ");
    EXPECT_FALSE(Storyboard::storyboardWithName("Big")->hasScene("Big"));
    EXPECT_TRUE(logged("Storyboard 'Big' cannot be read (larger than " + std::to_string(Storyboard::kMaxFileBytes) +
                       " bytes): " + dir + "/Big.storyboard.json"));
    EXPECT_TRUE(Nib::loadNamed("Big").empty());
    EXPECT_TRUE(logged("Nib 'Big' cannot be read (larger than " + std::to_string(Nib::kMaxFileBytes) +
                       " bytes): " + dir + "/Big.nib.json"));
}

}  // namespace
