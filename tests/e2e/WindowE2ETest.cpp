#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/VelmoraTest.h"
#include "tests/support/WindowedProgram.h"

using velmora::test::ChildProcess;
using velmora::test::WindowedProgram;

namespace {

struct Frame {
    double x, y, w, h;
};

// The window-coordinate frame of the first view in a dump whose line contains `needle`: the
// frames of its ancestors (the lines above it with less indentation) add up. None of the
// views on the way is a scrolled scroll view here.
std::optional<Frame> frameInDump(const std::vector<std::string>& lines, const std::string& needle) {
    std::vector<std::pair<size_t, Frame>> chain;
    for (const auto& line : lines) {
        size_t indent = line.find_first_not_of(' ');
        size_t open = line.find('(');
        Frame f{};
        if (indent == std::string::npos || open == std::string::npos ||
            std::sscanf(line.c_str() + open, "(%lf, %lf, %lf, %lf)", &f.x, &f.y, &f.w, &f.h) != 4)
            continue;
        while (!chain.empty() && chain.back().first >= indent) chain.pop_back();
        if (!chain.empty()) {
            f.x += chain.back().second.x;
            f.y += chain.back().second.y;
        }
        chain.emplace_back(indent, f);
        if (line.find(needle) != std::string::npos) return f;
    }
    return std::nullopt;
}

bool anyLineContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool pngHasColor(const std::string& path, int width, int height, std::uint32_t rgb) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    bool found = false;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(png) == width &&
        cairo_image_surface_get_height(png) == height) {
        auto* data = cairo_image_surface_get_data(png);
        int stride = cairo_image_surface_get_stride(png);
        for (int row = 0; row < height && !found; ++row) {
            auto* pixels = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
            for (int col = 0; col < width && !found; ++col) found = (pixels[col] & 0xFFFFFF) == rgb;
        }
    }
    cairo_surface_destroy(png);
    return found;
}

class WindowE2ETest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        // No full-screen advertisement to wait for, and a network for the start button.
        std::string info = home() + "/info.json";
        writeFile(info, R"({"StandIn": {"InternetReachable": "yes", "AdvertisementReady": false,
                              "WeChatInstalled": true, "QQResultCode": 0, "WeiboInstalled": true,
                              "CameraAvailable": false, "CanSendText": true}})");
        setenv("VELMORA_INFO", info.c_str(), 1);
        setenv("VELMORA_LOG", (home() + "/velmora.log").c_str(), 1);
    }
};

TEST_F(WindowE2ETest, AClickInTheWindowStartsMonitoringAndTheScreenshotShowsIt) {
    if (!WindowedProgram::available()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    WindowedProgram program;
    ASSERT_TRUE(program.start(VELMORA_PROGRAM, home()));
    ChildProcess& velmora = program.process();
    // The script answers once the application runs.
    ASSERT_EQ(velmora.command("wait 0", 60), std::vector<std::string>{"ok"});

    auto dump = velmora.command("dump");
    ASSERT_EQ(dump.back(), "ok");
    auto button = frameInDump(dump, "\"开始监控\"");  // the button's line, before its title label's
    ASSERT_TRUE(button.has_value());
    std::string windowId = program.windowId("Velmora");
    ASSERT_FALSE(windowId.empty()) << "no window shown";
    // The window shows the screen at 2 pixels a point.
    int x = static_cast<int>((button->x + button->w / 2) * 2), y = static_cast<int>((button->y + button->h / 2) * 2);
    program.xdo({"mousemove", "--window", windowId, std::to_string(x), std::to_string(y), "click", "1"});

    // The click reaches the application on its own time; look until it shows.
    bool started = false;
    for (int i = 0; i < 50 && !started; ++i) {
        auto after = velmora.command("dump");
        started = anyLineContains(after, "\"停止监控\"");
        if (started) {
            EXPECT_TRUE(anyLineContains(after, "\"尝试第1次连接\""));
            EXPECT_TRUE(anyLineContains(after, "\"监控已开启请不要锁屏或退出！\""));
        } else {
            velmora.command("wait 0.1");
        }
    }
    EXPECT_TRUE(started);

    std::string shot = home() + "/window.png";
    // The notice fades in over 0.2 seconds and stays for 5.
    ASSERT_EQ(velmora.command("wait 0.5"), std::vector<std::string>{"ok"});
    ASSERT_EQ(velmora.command("screenshot " + shot), std::vector<std::string>{"ok"});
    // 640 x 1136, with the notice's light fill (fff6ef) on screen.
    EXPECT_TRUE(pngHasColor(shot, 640, 1136, 0xFFF6EF));

    EXPECT_EQ(velmora.command("quit"), std::vector<std::string>{"ok"});
    EXPECT_EQ(velmora.waitExit(20), 0);
}

TEST_F(WindowE2ETest, TerminatingTheWindowedProgramEndsItCleanly) {
    if (!WindowedProgram::available()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    WindowedProgram program;
    ASSERT_TRUE(program.start(VELMORA_PROGRAM, home()));
    ASSERT_EQ(program.process().command("wait 0", 60), std::vector<std::string>{"ok"});
    auto pid = program.programPid();
    ASSERT_TRUE(pid.has_value());
    // Like closing the window: the loop ends and the program returns normally.
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);
    EXPECT_EQ(program.process().waitExit(20), 0);
}

TEST_F(WindowE2ETest, HeadlessTheProgramRunsItsInputAndEndsWithIt) {
    ChildProcess velmora;
    ASSERT_TRUE(velmora.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr.txt"));
    velmora.send("tap 开始监控");
    velmora.send("nonsense");
    velmora.send("dump");
    velmora.closeInput();
    std::vector<std::string> lines;
    while (auto line = velmora.readLine(30)) lines.push_back(*line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ok");
    EXPECT_EQ(lines[1], "error: unknown command: nonsense");
    EXPECT_TRUE(anyLineContains(lines, "\"停止监控\""));
    EXPECT_EQ(lines.back(), "ok");
    EXPECT_EQ(velmora.waitExit(20), 0);
}

}  // namespace
