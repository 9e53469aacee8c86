#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;

namespace {

// The first theme after the default, as the theme picker lists it, and its colour.
constexpr const char* kFirstSectTheme = "赤焰宗";
const int kFirstSectRgb[3] = {205, 0, 4};  // 0.805, 0.0, 0.017

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};

// Where, in window points, the first view of the class that shows the text lies: each dump
// line's frame is in its parent's coordinates, and the parent is the nearest line above with
// less indentation.
std::optional<Box> windowBoxOf(const std::vector<std::string>& dump, const std::string& className,
                               const std::string& text) {
    std::vector<std::pair<size_t, Box>> chain;
    for (const auto& line : dump) {
        const size_t indent = line.find_first_not_of(' ');
        const size_t open = line.find(" (");
        Box box;
        if (indent == std::string::npos || open == std::string::npos ||
            std::sscanf(line.c_str() + open, " (%lf, %lf, %lf, %lf)", &box.x, &box.y, &box.w, &box.h) != 4)
            continue;
        while (!chain.empty() && chain.back().first >= indent) chain.pop_back();
        if (!chain.empty()) {
            box.x += chain.back().second.x;
            box.y += chain.back().second.y;
        }
        chain.emplace_back(indent, box);
        if (line.compare(indent, open - indent, className) == 0 && line.find("\"" + text + "\"") != std::string::npos)
            return box;
    }
    return std::nullopt;
}

// The colour of one point of a 2x screenshot.
std::optional<std::vector<int>> pixelAt(const std::string& png, double x, double y) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> shot(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(shot.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    const int px = static_cast<int>(x * 2), py = static_cast<int>(y * 2);
    if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(shot.get()) ||
        py >= cairo_image_surface_get_height(shot.get()))
        return std::nullopt;
    const auto* row = cairo_image_surface_get_data(shot.get()) + py * cairo_image_surface_get_stride(shot.get());
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[px];
    return std::vector<int>{static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                            static_cast<int>(p & 0xFF)};
}

class SettingsE2ETest : public velmora::test::ProgramTest {
protected:
    void launch(ChildProcess& app, const std::string& name) {
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/" + name + "-stderr.txt"));
        run(app, "wait 0.5");
    }

    static void quit(ChildProcess& app) {
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }

    static void openSettings(ChildProcess& app) {
        run(app, "tap 设置");
        run(app, "wait 1");
    }
};

TEST_F(SettingsE2ETest, ChosenSettingsRecolourTheMainScreenAndSurviveARestart) {
    {
        ChildProcess app;
        ASSERT_NO_FATAL_FAILURE(launch(app, "first"));
        openSettings(app);
        auto first = app.command("dump");
        EXPECT_TRUE(dumpShows(first, "提示音1"));
        EXPECT_TRUE(dumpShows(first, "3秒"));
        EXPECT_TRUE(dumpShows(first, "默认"));

        run(app, "tap 连接时间间隔");
        run(app, "wait 1");
        EXPECT_TRUE(dumpShows(app.command("dump"), "选择连接时间间隔"));
        run(app, "tap 7秒");
        run(app, "wait 1");

        run(app, "tap 开服提示音");
        run(app, "wait 1");
        run(app, "tap 提示音4");
        run(app, "tap 保存");
        run(app, "wait 1");

        run(app, "tap 门派主题");
        run(app, "wait 1");
        run(app, "tap " + std::string(kFirstSectTheme));
        run(app, "wait 1");
        auto chosen = app.command("dump");
        EXPECT_TRUE(dumpShows(chosen, "设置"));
        EXPECT_TRUE(dumpShows(chosen, "7秒"));
        EXPECT_TRUE(dumpShows(chosen, "提示音4"));
        EXPECT_TRUE(dumpShows(chosen, kFirstSectTheme));

        run(app, "nav left");
        run(app, "wait 1");
        auto main = app.command("dump");
        ASSERT_TRUE(dumpShows(main, "当前监控的服务器"));
        auto button = windowBoxOf(main, "Button", "开始监控");
        ASSERT_TRUE(button) << "no start button in the dump";
        const std::string png = home() + "/main.png";
        run(app, "screenshot " + png);
        // The middle of the button's rounded left end, clear of its border and its title.
        auto seen = pixelAt(png, button->x + button->h / 2, button->y + button->h / 2);
        ASSERT_TRUE(seen);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR((*seen)[static_cast<size_t>(c)], kFirstSectRgb[c], 2) << "channel " << c;
        quit(app);
    }
    {
        ChildProcess app;
        ASSERT_NO_FATAL_FAILURE(launch(app, "second"));
        openSettings(app);
        auto restarted = app.command("dump");
        EXPECT_TRUE(dumpShows(restarted, "7秒"));
        EXPECT_TRUE(dumpShows(restarted, "提示音4"));
        EXPECT_TRUE(dumpShows(restarted, kFirstSectTheme));
        quit(app);
    }
}

}  // namespace
