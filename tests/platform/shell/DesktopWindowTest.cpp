/*
 * Drives DesktopWindow end to end with a suite-wide Xvfb server as its X display. Each test opens
 * a fresh window, builds views under screen() and queues SDL events with the static helpers. It
 * then calls processEvents to dispatch them and checks the views' state. The tests queue whole
 * gestures before one processEvents call and expect all of them handled in that call. If Xvfb
 * cannot be found, started or read, display_ stays unset and SetUp skips every test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/shell/DesktopWindow.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"

using namespace platform;
using velmora::test::ChildProcess;

namespace {

// Each test gets the window on a virtual display of the suite's own Xvfb and feeds it SDL
// events as the display would.
class DesktopWindowTest : public shell_test::ShellTest {
protected:
    // Runs once for the suite: server_ and display_ are static, so every test shares one server,
    // and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        auto xvfb = ChildProcess::findProgram("Xvfb");
        // With no Xvfb on the search path, display_ stays empty and SetUp skips each test.
        if (!xvfb) return;
        // A virtual display has no session bus; without this the bus library tries to start one.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // The server gets an 800 by 1200 screen at 24 bits, and -nolisten tcp keeps it to local
        // connections.
        server_ = new ChildProcess();
        // Xvfb writes the display number it took to standard output.
        if (server_->start({*xvfb, "-displayfd", "1", "-screen", "0", "800x1200x24", "-nolisten", "tcp"},
                           "/dev/null")) {
            // A reported number such as 99 becomes the DISPLAY value ":99". If no line arrives
            // within readLine's limit, display_ stays unset and the tests skip.
            if (auto number = server_->readLine(30)) display_ = ":" + *number;
        }
    }
    // server_ is null when Xvfb was not found, and deleting null does nothing.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // The base fixture is set up first. DISPLAY then points SDL at the suite's display, and
    // WAYLAND_DISPLAY is removed so a host compositor is not chosen instead. Only then does the
    // window open. One processEvents pass runs before the test queues its own events.
    void SetUp() override {
        ShellTest::SetUp();
        if (!display_) GTEST_SKIP() << "Xvfb is not installed";
        setenv("DISPLAY", display_->c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        std::string error;
        desktop = DesktopWindow::open("Velmora test", &error);
        ASSERT_TRUE(desktop) << error;
        desktop->processEvents();
    }
    void TearDown() override {
        // The window is destroyed before the base fixture's own teardown runs.
        desktop.reset();
        ShellTest::TearDown();
    }

    // Mouse and key events at screen points (2 pixels each).
    static void mouse(Uint32 type, Point p) {
        // Points are doubled into window pixels, so the point (150, 225) arrives as (300, 450).
        // Motion events report the left button as held in their state mask.
        SDL_Event e{};
        if (type == SDL_MOUSEMOTION) {
            e.motion.type = type;
            e.motion.x = static_cast<int>(p.x * 2);
            e.motion.y = static_cast<int>(p.y * 2);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<int>(p.x * 2);
            e.button.y = static_cast<int>(p.y * 2);
        }
        SDL_PushEvent(&e);
    }
    static void key(SDL_Keycode code) {
        SDL_Event e{};
        e.key.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        SDL_PushEvent(&e);
    }
    static void text(const char* typed) {
        SDL_Event e{};
        e.text.type = SDL_TEXTINPUT;
        // The string is truncated to fit the event's fixed-size buffer and always ends with a
        // terminator.
        SDL_strlcpy(e.text.text, typed, sizeof e.text.text);
        SDL_PushEvent(&e);
    }

    // A new window for each test; TearDown resets it.
    std::unique_ptr<DesktopWindow> desktop;
    static inline ChildProcess* server_ = nullptr;
    static inline std::optional<std::string> display_;
};

TEST_F(DesktopWindowTest, AClickIsATapThroughHitTesting) {
    int taps = 0;
    // The button covers x 100..200 and y 200..250, so (150, 225) lands inside and (20, 20)
    // outside. Both clicks go through one processEvents, and only the first counts as a tap.
    auto button = std::make_shared<Button>(Rect(100, 200, 100, 50));
    button->setTitle("开始监控");
    button->addTarget([&taps](Control&) { ++taps; }, ControlEventTouchUpInside);
    screen()->addSubview(button);
    mouse(SDL_MOUSEBUTTONDOWN, {150, 225});
    mouse(SDL_MOUSEBUTTONUP, {150, 225});
    mouse(SDL_MOUSEBUTTONDOWN, {20, 20});  // beside it
    mouse(SDL_MOUSEBUTTONUP, {20, 20});
    desktop->processEvents();
    EXPECT_EQ(taps, 1);
}

TEST_F(DesktopWindowTest, ADragScrollsTheContentUnderIt) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 568));
    scroll->setContentSize({320, 2000});
    screen()->addSubview(scroll);
    // The finger goes down at y 400, then moves up in ten steps of 20 points to y 200. Content
    // dragged up by 200 points leaves the offset at about 200, and the release ends the drag.
    mouse(SDL_MOUSEBUTTONDOWN, {160, 400});
    for (int y = 380; y >= 200; y -= 20) mouse(SDL_MOUSEMOTION, {160, static_cast<double>(y)});
    desktop->processEvents();
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_NEAR(scroll->contentOffset().y, 200, 1);
    mouse(SDL_MOUSEBUTTONUP, {160, 200});
    desktop->processEvents();
    EXPECT_FALSE(scroll->isDragging());
}

TEST_F(DesktopWindowTest, ArrowKeysSwipe) {
    std::vector<unsigned> seen;
    recordSwipes(seen);
    // Keys are handled one at a time, with a second of run-loop time after each, and the swipes
    // must arrive in key order.
    for (SDL_Keycode code : {SDLK_LEFT, SDLK_DOWN}) {
        key(code);
        desktop->processEvents();
        advance(1);  // the finger moves over the run loop
    }
    EXPECT_EQ(seen, (std::vector<unsigned>{SwipeDirectionLeft, SwipeDirectionDown}));
}

TEST_F(DesktopWindowTest, TypingGoesToTheFocusedTextField) {
    auto field = std::make_shared<TextField>(Rect(20, 100, 200, 30));
    screen()->addSubview(field);
    int returns = 0;
    field->addTarget([&returns](Control&) { ++returns; }, ControlEventEditingDidEndOnExit);
    text("ignored");  // nothing has the focus yet
    desktop->processEvents();
    ASSERT_TRUE(field->becomeFirstResponder());
    // After focus, both text events append their strings, backspace removes the trailing b, and
    // return fires EditingDidEndOnExit exactly once.
    text("玩家");
    text("ab");
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    desktop->processEvents();
    EXPECT_EQ(field->text(), "玩家a");
    EXPECT_EQ(returns, 1);
}

TEST_F(DesktopWindowTest, InputMethodComposesForTheFocusedFieldOnly) {
    auto field = std::make_shared<TextField>(Rect(20, 100, 200, 30));
    screen()->addSubview(field);
    EXPECT_FALSE(SDL_IsTextInputActive());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(SDL_IsTextInputActive());

    // A composing event only sets marked text. The backspace queued right after it must leave the
    // committed text empty. Committing text next replaces the marked text and clears it.
    SDL_Event e{};
    e.edit.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, "wan", sizeof e.edit.text);
    SDL_PushEvent(&e);
    key(SDLK_BACKSPACE);  // the input method's own while it composes
    desktop->processEvents();
    EXPECT_EQ(field->markedText(), "wan");
    EXPECT_EQ(field->text(), "");

    text("玩");
    desktop->processEvents();
    EXPECT_EQ(field->text(), "玩");
    EXPECT_EQ(field->markedText(), "");

    field->resignFirstResponder();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(DesktopWindowTest, DrawsOnlyWhenSomethingChanged) {
    auto label = std::make_shared<Label>(Rect(20, 100, 200, 30));
    screen()->addSubview(label);
    desktop->processEvents();
    // frameCount moves only when a frame is drawn: two idle passes add nothing, and one change to
    // the label adds exactly one.
    int frames = desktop->frameCount();
    desktop->processEvents();
    desktop->processEvents();
    EXPECT_EQ(desktop->frameCount(), frames);
    label->setText("尝试第1次连接");
    desktop->processEvents();
    EXPECT_EQ(desktop->frameCount(), frames + 1);
}

TEST_F(DesktopWindowTest, ClosingTheWindowEndsTheRun) {
    // The quit event is queued before run starts, so run finds it on its first pass and returns.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    desktop->run();  // returns instead of running on
    EXPECT_FALSE(desktop->isRunning());
}

}  // namespace
