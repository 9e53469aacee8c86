/*
 * Tests CommandDriver, which takes text commands through submit() and runs them in order on the
 * run loop. It writes one answer line per command, "ok" or "error: ...", to the stream it was
 * created with. The fixture puts a visible button and a hidden label with a child on the screen,
 * and counts button taps and quit calls. It reads the stream back line by line and clears it each
 * time. Commands that take time hold back later ones, so run() advances the clock until the driver
 * is idle.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/shell/CommandDriver.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/shell/ShellTestSupport.h"

using namespace platform;

namespace {

class RecordingAlertDelegate : public AlertViewDelegate {
public:
    std::vector<long> clicked;
    void clickedButtonAtIndex(AlertView&, long index) override { clicked.push_back(index); }
};

class CommandDriverTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Answers go to out; the quit handler only counts, so a quit command does not end the test
        // process.
        driver = CommandDriver::create(out);
        driver->setQuitHandler([this] { ++quits; });
        start = std::make_shared<Button>(Rect(20, 100, 120, 40));
        start->setTitle("开始监控");
        start->addTarget([this](Control&) { ++startTaps; }, ControlEventTouchUpInside);
        screen()->addSubview(start);
        // The hidden label and its child let tests check that hidden views, and everything inside
        // them, are neither tapped nor dumped.
        hiddenLabel = std::make_shared<Label>(Rect(20, 200, 200, 20));
        hiddenLabel->setText("未开服");
        hiddenLabel->setHidden(true);
        hiddenChild = std::make_shared<Label>(Rect(0, 0, 50, 20));
        hiddenChild->setText("里面");
        hiddenLabel->addSubview(hiddenChild);
        screen()->addSubview(hiddenLabel);
    }

    // Runs the lines as the driver's input and the run loop until every command has answered.
    std::vector<std::string> run(const std::vector<std::string>& lines) {
        for (const auto& line : lines) driver->submit(line);
        // At most 1200 frames of 1/60 s, which is 20 seconds of clock time; a command still busy
        // after that fails the idle check.
        for (int i = 0; i < 1200 && !driver->isIdle(); ++i) advance(1.0 / 60.0);
        EXPECT_TRUE(driver->isIdle());
        return output();
    }
    std::vector<std::string> output() {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Clears the stream, so the next call returns only newer answers.
        out.str("");
        return lines;
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::ostringstream out;
    std::shared_ptr<CommandDriver> driver;
    std::shared_ptr<Button> start;
    std::shared_ptr<Label> hiddenLabel, hiddenChild;
    int startTaps = 0;
    int quits = 0;
};

TEST_F(CommandDriverTest, TapByTextOrPointReachesTheButtonThroughHitTesting) {
    EXPECT_EQ(run({"tap 开始监控"}), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(startTaps, 1);
    // (80, 120) lies inside the button's frame (x 20 to 140, y 100 to 140). (300, 500) hits
    // nothing yet still answers ok, so the count rises only to 2.
    EXPECT_EQ(run({"tap 80 120", "tap 300 500"}), (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(startTaps, 2);
}

TEST_F(CommandDriverTest, TapRefusesTextsThatAreHiddenMissingOrCovered) {
    // All four answers are errors: the hidden label, the child of a hidden label, a missing text,
    // and a tap with no argument. The first answer quotes the text.
    auto lines = run({"tap 未开服", "tap 里面", "tap 不存在", "tap"});
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
    EXPECT_NE(lines[0].find("\"未开服\""), std::string::npos);

    // A view over the button takes the finger: the button is not reached.
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 568));
    screen()->addSubview(cover);
    lines = run({"tap 开始监控"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("covered"), std::string::npos) << lines[0];
    // Once the cover lets touches through, the same tap works.
    cover->setUserInteractionEnabled(false);
    EXPECT_EQ(run({"tap 开始监控"}), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(startTaps, 1);
}

TEST_F(CommandDriverTest, TapFindsTheTopmostOfTwoViewsWithTheSameText) {
    int frontTaps = 0;
    // The later subview, with the same title, is on top, so only it is tapped.
    auto front = std::make_shared<Button>(Rect(20, 300, 120, 40));
    front->setTitle("开始监控");
    front->addTarget([&frontTaps](Control&) { ++frontTaps; }, ControlEventTouchUpInside);
    screen()->addSubview(front);
    run({"tap 开始监控"});
    EXPECT_EQ(frontTaps, 1);
    EXPECT_EQ(startTaps, 0);
}

TEST_F(CommandDriverTest, UnknownCommandsAnswerAnErrorAndTheNextCommandStillRuns) {
    // The empty line and the # line get no answer, so six inputs give four answers. The failures
    // do not stop the final tap.
    auto lines = run({"frobnicate now", "", "# a comment", "pick /tmp/a.png", "wait soon", "tap 开始监控"});
    EXPECT_EQ(lines, (std::vector<std::string>{"error: unknown command: frobnicate now", "error: no image picker shown",
                                               "error: wait needs a number of seconds", "ok"}));
    EXPECT_EQ(startTaps, 1);
}

TEST_F(CommandDriverTest, DumpShowsClassesFramesTextsAndHiddenFlags) {
    auto lines = run({"dump"});
    ASSERT_FALSE(lines.empty());
    // The window comes first; its subviews follow, indented by two spaces, and the answer line
    // closes the dump.
    EXPECT_EQ(lines.front(), "Window (0, 0, 320, 568)");
    EXPECT_EQ(lines.back(), "ok");
    EXPECT_TRUE(contains(lines, "  Button (20, 100, 120, 40) \"开始监控\""));
    EXPECT_TRUE(contains(lines, "Label (20, 200, 200, 20) \"未开服\" hidden"));
    // Nothing of a hidden view shows, so its subviews are left out.
    EXPECT_FALSE(contains(lines, "里面"));
}

// Shown texts may come from a downloaded catalogue: a dump writes its controls as visible
// text, as the debug console does, so they never reach the terminal raw.
TEST_F(CommandDriverTest, DumpShowsControlsInTextsEscaped) {
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ESC colour and clear screen", "a\x1b[31mred\x1b[2J", R"("a\x1b[31mred\x1b[2J")"},
        {"OSC title ended by BEL", "\x1b]0;owned\x07", R"("\x1b]0;owned\x07")"},
        {"BEL", "ding\x07", R"("ding\x07")"},
        {"C1 CSI as UTF-8",
         "\xc2\x9b"
         "31m",
         R"("\u009b31m")"},
        {"C1 CSI as a raw byte",
         "\x9b"
         "31m",
         R"("\x9b31m")"},
        {"line breaks and tab", "one\ntwo\rthree\tfour", R"("one\ntwo\rthree\tfour")"},
        {"quotes and backslashes", R"(say "a\b")", R"("say \"a\\b\"")"},
        {"backslash before what looks like an escape", R"(\x1b)", R"("\\x1b")"},
        {"Chinese kept", "剑气长歌", R"("剑气长歌")"},
    };
    auto label = std::make_shared<Label>(Rect(20, 300, 200, 20));
    screen()->addSubview(label);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        label->setText(c.text);
        auto lines = run({"dump"});
        EXPECT_TRUE(contains(lines, "  Label (20, 300, 200, 20) " + c.shown)) << ::testing::PrintToString(lines);
        // Nothing left that the console would have to escape.
        for (const auto& line : lines) EXPECT_EQ(DebugConsole::escaped(line), line);
    }
}

TEST_F(CommandDriverTest, AlertAnswersTheShownAlertsDelegateAndDumpListsIt) {
    EXPECT_EQ(run({"alert 0"}), (std::vector<std::string>{"error: no alert or action sheet shown"}));
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = std::make_shared<AlertView>("提示", "当前没有网络，请连接网络再试", delegate, "取消",
                                             std::vector<std::string>{"确定"});
    alert->show();
    // The alert has buttons 0 and 1. Button 2 and a non-number are refused, and 1 reaches the
    // delegate and closes the alert, so the last "alert 0" finds none.
    auto lines = run({"dump", "alert 2", "alert x", "alert 1", "alert 0"});
    EXPECT_TRUE(
        contains(lines, "alert title \"提示\" message \"当前没有网络，请连接网络再试\" buttons 0:\"取消\" 1:\"确定\""));
    ASSERT_GE(lines.size(), 4u);
    // Answers are checked from the end, because the dump lines come first and their number depends
    // on the screen.
    EXPECT_EQ(lines[lines.size() - 4].rfind("error: no button 2", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 3], "error: alert needs a button number");
    EXPECT_EQ(lines[lines.size() - 2], "ok");
    EXPECT_EQ(lines.back(), "error: no alert or action sheet shown");
    EXPECT_EQ(delegate->clicked, (std::vector<long>{1}));
}

TEST_F(CommandDriverTest, TapByTextReachesAnAlertButtonInFrontOfTheScreen) {
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = std::make_shared<AlertView>("提示", "消息", delegate, "取消", std::vector<std::string>{"开始监控"});
    alert->show();
    // The alert is in front of the screen, so its button with the same title takes the tap and the
    // screen's button gets none.
    EXPECT_EQ(run({"tap 开始监控"}), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(delegate->clicked, (std::vector<long>{1}));
    EXPECT_EQ(startTaps, 0);
}

TEST_F(CommandDriverTest, TypeGoesToTheFocusedFieldWithReturnKeys) {
    EXPECT_EQ(run({"type abc"}), (std::vector<std::string>{"error: no text field has the focus"}));
    auto field = std::make_shared<TextField>(Rect(20, 300, 200, 30));
    screen()->addSubview(field);
    int returns = 0;
    field->addTarget([&returns](Control&) { ++returns; }, ControlEventEditingDidEndOnExit);
    // Tapping at (120, 315), inside the field, gives it the focus. The typed \n acts as Return,
    // which ends editing and fires EditingDidEndOnExit once instead of adding a character.
    run({"tap 120 315", "type 玩家 一号\\n"});
    EXPECT_EQ(field->text(), "玩家 一号");
    EXPECT_EQ(returns, 1);
}

TEST_F(CommandDriverTest, WaitRunsTheRunLoopAndLaterCommandsWaitForIt) {
    int fired = 0;
    Timer::scheduledTimer(1.5, false, [&fired] { ++fired; });
    driver->submit("wait 2");
    driver->submit("tap 开始监控");
    advance(1.0);
    // After 1 s the wait is still running, so neither it nor the queued tap has answered. By 2.1 s
    // both have answered and the timer has fired once.
    EXPECT_EQ(output(), std::vector<std::string>{});
    EXPECT_EQ(startTaps, 0);
    advance(1.1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(output(), (std::vector<std::string>{"ok", "ok"}));
    EXPECT_EQ(startTaps, 1);
}

TEST_F(CommandDriverTest, SwipeIsADragThatSwipeRecognisersSee) {
    std::vector<unsigned> seen;
    recordSwipes(seen);
    auto lines = run({"swipe left", "swipe up", "swipe right", "swipe down", "swipe sideways"});
    // Each direction word gives a drag that the recogniser reports as that direction; an unknown
    // word gives an error and no swipe.
    EXPECT_EQ(seen,
              (std::vector<unsigned>{SwipeDirectionLeft, SwipeDirectionUp, SwipeDirectionRight, SwipeDirectionDown}));
    EXPECT_EQ(lines.back(), "error: swipe needs up, down, left or right");
}

TEST_F(CommandDriverTest, PullDragsTheTablePastItsHeaderAcrossRunLoopPasses) {
    auto table = std::make_shared<TableView>(Rect(0, 64, 320, 504));
    // The header sits above the content, so the pull must drag the offset below -75 to show it
    // all.
    auto header = std::make_shared<View>(Rect(0, -75, 320, 75));
    table->addSubview(header);
    screen()->addSubview(table);
    struct Seen {
        double y;
        bool dragging;
        RunLoopMode mode;
    };
    std::vector<Seen> seen;
    table->addObserver(this, "contentOffset", [&](const KeyValueChange& change) {
        seen.push_back({change.pointValue().y, table->isDragging(), RunLoop::main().currentMode()});
    });

    EXPECT_EQ(run({"pull"}), (std::vector<std::string>{"ok"}));

    double deepest = 0;
    int draggingReports = 0;
    // Reports made while dragging must come in tracking mode; deepest is the lowest offset seen.
    for (const auto& s : seen) {
        if (s.dragging) {
            ++draggingReports;
            EXPECT_EQ(s.mode, RunLoopMode::Tracking);
        }
        deepest = std::min(deepest, s.y);
    }
    EXPECT_LT(deepest, -75.0);  // past the header
    EXPECT_GT(draggingReports, 5);
    // Let go: no longer dragging, settled back at rest.
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().dragging);
    EXPECT_FALSE(table->isDragging());
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0.0);
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);
    // The screen keeps the table after this test body ends, and the observer refers to the local
    // seen and table, so it must be removed here.
    table->removeObserver(this);
}

TEST_F(CommandDriverTest, PullWithoutATableAnswersAnError) {
    EXPECT_EQ(run({"pull"}), (std::vector<std::string>{"error: no table view shown"}));
}

TEST_F(CommandDriverTest, NavTapsTheTopScreensBarButtons) {
    int left = 0, right = 0;
    auto top = std::make_shared<ViewController>();
    top->navigationItem()->setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("编辑", BarButtonItemStyle::Plain, [&left] { ++left; }));
    top->navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>("设置", BarButtonItemStyle::Plain, [&right] { ++right; }));
    auto navigation = std::make_shared<NavigationController>(top);
    window->setRootViewController(navigation);
    // The left and right bar buttons are tapped by "nav", and the right one also by its title,
    // giving 3 right taps; "nav up" is refused.
    auto lines = run({"nav left", "nav right", "nav right", "nav up", "tap 设置"});
    EXPECT_EQ(lines, (std::vector<std::string>{"ok", "ok", "ok", "error: nav needs left or right", "ok"}));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 3);
}

TEST_F(CommandDriverTest, NavWithoutANavigationBarAnswersAnError) {
    EXPECT_EQ(run({"nav left"}), (std::vector<std::string>{"error: no navigation bar shown"}));
}

TEST_F(CommandDriverTest, ScreenshotWritesTheScreenAsA640By1136Png) {
    std::string path = home() + "/shot.png";
    EXPECT_EQ(run({"screenshot " + path}), (std::vector<std::string>{"ok"}));
    // Reads the file back with cairo, to check that it is a valid PNG of 640 by 1136, twice the
    // 320 by 568 screen.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1136);
    cairo_surface_destroy(png);
}

TEST_F(CommandDriverTest, ScreenshotReportsAFileThatCannotBeWritten) {
    // A path into a missing folder cannot be written, and screenshot with no path is refused with
    // its own message.
    auto lines = run({"screenshot " + home() + "/no/such/folder/x.png", "screenshot"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error: cannot write", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "error: screenshot needs a file name");
}

TEST_F(CommandDriverTest, QuitAnswersThenEndsAndLaterCommandsDoNotRun) {
    // quit answers ok and calls the handler once; the tap after it gets no answer and does not
    // run.
    auto lines = run({"quit", "tap 开始监控"});
    EXPECT_EQ(lines, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(startTaps, 0);
}

TEST_F(CommandDriverTest, EndOfInputQuitsOnceTheLastCommandHasRun) {
    // The quit at end of input waits for the 1 s wait: nothing has happened at 0.5 s, and the ok
    // and one quit have come by 1.1 s.
    driver->submit("wait 1");
    driver->endOfInput();
    advance(0.5);
    EXPECT_EQ(quits, 0);
    advance(0.6);
    EXPECT_EQ(output(), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(quits, 1);

    // In the window the application goes on after a script.
    auto windowDriver = CommandDriver::create(out);
    int windowQuits = 0;
    windowDriver->setQuitHandler([&windowQuits] { ++windowQuits; });
    // With this off, end of input still runs the queued tap but does not call the quit handler.
    windowDriver->setQuitAtEndOfInput(false);
    windowDriver->submit("tap 开始监控");
    windowDriver->endOfInput();
    advance(0.1);
    EXPECT_EQ(windowQuits, 0);
    EXPECT_EQ(startTaps, 1);
}

}  // namespace
