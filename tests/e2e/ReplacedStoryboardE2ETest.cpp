/*
 * Checks that a storyboard outlet wired to a view of the wrong class is named in the log and that
 * its screen still works. For each case, replaceClass copies the shipped MainView storyboard and
 * changes the class of the element carrying the outlet. It then puts the copy first in
 * VELMORA_RESOURCES. The test starts the headless program, walks to the screen, checks the
 * expected text in the dump and quits with a zero exit. It then finds both the scene and the
 * outlet named in the log.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;

namespace {

// The shipped storyboard, replaced through VELMORA_RESOURCES by one in which a single outlet's
// view is of another class than the screen declares for it.
class ReplacedStoryboardE2ETest : public velmora::test::ProgramTest {
protected:
    // The element that carries `outlet`, anywhere under `element`.
    static nlohmann::ordered_json* findOutlet(nlohmann::ordered_json& element, const std::string& outlet) {
        // Pre-order: the element itself is checked before its children, and the first match found
        // wins. value() gives "" for objects with no "outlet" key.
        if (element.is_object() && element.value("outlet", "") == outlet) return &element;
        // Scalars end the search. Arrays and objects are both walked, and iterating an object
        // yields its values.
        if (!element.is_structured()) return nullptr;
        for (auto& child : element) {
            if (auto* found = findOutlet(child, outlet)) return found;
        }
        return nullptr;
    }

    // Writes the changed storyboard into a folder searched before the shipped resources.
    void replaceClass(const std::string& scene, const std::string& outlet, const std::string& given) {
        const std::string shipped = std::string(VELMORA_SOURCE_DIR) + "/resources/MainView.storyboard.json";
        // The shipped file is read with a 4 << 20 = 4,194,304-byte cap.
        auto text = platform::FileManager::contentsAtPath(shipped, std::size_t{4} << 20);
        ASSERT_TRUE(text);
        // ordered_json keeps key order, so the written copy differs from the shipped one only in
        // the changed class.
        auto storyboard = nlohmann::ordered_json::parse(*text);
        // A missing scene makes operator[] insert a null, findOutlet returns nullptr, and the
        // assertion names the scene and outlet.
        auto* element = findOutlet(storyboard["scenes"][scene], outlet);
        ASSERT_TRUE(element) << scene << " has no outlet " << outlet;
        (*element)["class"] = given;
        // The shipped file is re-read on every call and the same copy path is overwritten, so one
        // case's change never carries into the next.
        const std::string folder = home() + "/replaced";
        writeFile(folder + "/MainView.storyboard.json", storyboard.dump(2));
        // The path list is colon-separated with the changed folder first. Every other resource
        // still resolves from the shipped folder. The last argument 1 replaces the previous case's
        // value.
        setenv("VELMORA_RESOURCES", (folder + ":" + VELMORA_SOURCE_DIR + "/resources").c_str(), 1);
    }
};

TEST_F(ReplacedStoryboardE2ETest, AnOutletOfAnotherClassIsNamedInTheLogAndTheScreenRunsOn) {
    const struct {
        const char* scene;
        const char* outlet;
        const char* given;
        std::vector<std::string> steps;  // to the screen, and on through it
        const char* shown;               // on the screen reached
    } cases[] = {
        {"ViewController", "bannerView", "View", {"tap 开始监控"}, "停止监控"},
        {"ViewController", "gameButton", "Label", {}, "未开启监控"},
        {"ViewController", "connectInfoLabel", "Button", {"tap 开始监控"}, "停止监控"},
        {"ViewController", "currentServersTableView", "Label", {}, "开始监控"},
        {"SettingViewController", "soundLabel", "ImageView", {"tap 设置"}, "连接时间间隔"},
        {"SettingViewController", "bgLabel", "Button", {"tap 设置", "tap 门派主题", "nav left"}, "连接时间间隔"},
        {"SettingViewController", "thumbImageView", "Label", {"tap 设置"}, "连接时间间隔"},
        {"SettingViewController", "tableView", "View", {"tap 设置", "nav left"}, "未开启监控"},
        {"ServerListViewController", "view1", "View", {"tap 编辑"}, "选择服务器"},
        {"ServerListViewController", "serverListTableView", "Label", {"tap 编辑"}, "选择服务器"},
        {"SectionListViewController", "sectionTableView", "Button", {"tap 小游戏"}, "选择大区"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + c.outlet + " as a " + c.given);
        ASSERT_NO_FATAL_FAILURE(replaceClass(c.scene, c.outlet, c.given));
        // The log is removed before each launch so the searches below match only this run's lines.
        std::filesystem::remove(logPath());
        ChildProcess app;
        // Each case runs its own process, so one placeholder cannot affect the next case's screen.
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr.txt"));
        ASSERT_NO_FATAL_FAILURE(run(app, "wait 0.5"));
        // Each step is followed by a one-second wait so a push or pop has finished before the next
        // step or the dump.
        for (const auto& step : c.steps) {
            ASSERT_NO_FATAL_FAILURE(run(app, step));
            ASSERT_NO_FATAL_FAILURE(run(app, "wait 1"));
        }
        auto dump = app.command("dump");
        ASSERT_FALSE(dump.empty()) << "the program ended";
        EXPECT_TRUE(dumpShows(dump, c.shown));
        ASSERT_NO_FATAL_FAILURE(run(app, "quit"));
        EXPECT_EQ(app.waitExit(20), 0);

        auto log = platform::FileManager::contentsAtPath(logPath(), 16 << 20);
        ASSERT_TRUE(log);
        // Two separate searches: the scene header and the outlet message need not share a line.
        EXPECT_NE(log->find(std::string("Storyboard 'MainView' scene '") + c.scene + "'"), std::string::npos) << *log;
        EXPECT_NE(log->find(std::string("outlet '") + c.outlet + "' is a " + c.given +
                            ", not the declared class; a placeholder stands in"),
                  std::string::npos)
            << *log;
    }
}

}  // namespace
