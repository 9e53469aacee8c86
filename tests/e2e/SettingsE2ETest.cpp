#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/DumpFrame.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/WindowedProgram.h"

using velmora::test::ChildProcess;
using velmora::test::DumpFrame;
using velmora::test::dumpShows;
using velmora::test::WindowedProgram;
using velmora::test::windowFrameInDump;

namespace {

// The theme picker's rows as it lists them, and the colours it draws them in: the theme
// colours for rows 0 to 11, the prototype cell's for row 12.
const std::vector<std::string> kThemeRows = {"默认",   "赤焰宗", "玄水阁", "金鼎门", "黄沙帮", "碧霄派", "霓裳宫",
                                             "紫电观", "幽冥殿", "烈阳堂", "青木寨", "铁山门", "墨影楼"};
const double kThemeFractions[13][3] = {{0.129, 0.718, 0.310},
                                       {0.805, 0.0, 0.017},
                                       {0.210, 0.227, 0.500},
                                       {0.923, 0.765, 0.007},
                                       {0.879, 0.846, 0.011},
                                       {0.460, 0.685, 0.990},
                                       {0.875, 0.240, 0.810},
                                       {0.536, 0.243, 0.580},
                                       {0.298, 0.078, 0.659},
                                       {0.898, 0.324, 0.230},
                                       {0.291, 0.399, 0.213},
                                       {0.778, 0.495, 0.174},
                                       {60 / 255.0, 60 / 255.0, 60 / 255.0}};

std::vector<int> rgbOf(const double (&fractions)[3]) {
    return {static_cast<int>(std::lround(fractions[0] * 255)), static_cast<int>(std::lround(fractions[1] * 255)),
            static_cast<int>(std::lround(fractions[2] * 255))};
}

// A 2x screenshot read back, looked at by point.
class Shot {
public:
    explicit Shot(const std::string& png)
        : surface_(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy) {}

    bool isRead() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }

    std::optional<std::vector<int>> at(double x, double y) const {
        return pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
    }

    // Whether some pixel inside the box is within `tolerance` of the colour in every channel.
    bool shows(const DumpFrame& box, const std::vector<int>& rgb, int tolerance) const {
        for (int y = static_cast<int>(box.y * 2); y < static_cast<int>((box.y + box.h) * 2); ++y)
            for (int x = static_cast<int>(box.x * 2); x < static_cast<int>((box.x + box.w) * 2); ++x) {
                auto seen = pixel(x, y);
                if (seen && std::abs((*seen)[0] - rgb[0]) <= tolerance && std::abs((*seen)[1] - rgb[1]) <= tolerance &&
                    std::abs((*seen)[2] - rgb[2]) <= tolerance)
                    return true;
            }
        return false;
    }

private:
    std::optional<std::vector<int>> pixel(int x, int y) const {
        if (!isRead() || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_.get()) ||
            y >= cairo_image_surface_get_height(surface_.get()))
            return std::nullopt;
        const auto* row = cairo_image_surface_get_data(surface_.get()) +
                          static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        return std::vector<int>{static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                                static_cast<int>(p & 0xFF)};
    }

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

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

    // Opens the settings and expects the sound, interval and theme labels to read these.
    static void expectSettingsLabels(ChildProcess& app, const std::vector<std::string>& labels) {
        run(app, "tap 设置");
        run(app, "wait 1");
        auto dump = app.command("dump");
        for (const auto& label : labels) EXPECT_TRUE(dumpShows(dump, label)) << label;
    }
};

TEST_F(SettingsE2ETest, ChosenSettingsRecolourTheMainScreenAndSurviveARestart) {
    {
        ChildProcess app;
        ASSERT_NO_FATAL_FAILURE(launch(app, "first"));
        expectSettingsLabels(app, {"提示音1", "3秒", "默认"});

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
        run(app, "tap " + kThemeRows[1]);
        run(app, "wait 1");
        auto chosen = app.command("dump");
        EXPECT_TRUE(dumpShows(chosen, "设置"));
        EXPECT_TRUE(dumpShows(chosen, "7秒"));
        EXPECT_TRUE(dumpShows(chosen, "提示音4"));
        EXPECT_TRUE(dumpShows(chosen, kThemeRows[1]));

        run(app, "nav left");
        run(app, "wait 1");
        auto main = app.command("dump");
        ASSERT_TRUE(dumpShows(main, "当前监控的服务器"));
        auto button = windowFrameInDump(main, "Button", "开始监控");
        ASSERT_TRUE(button) << "no start button in the dump";
        const std::string png = home() + "/main.png";
        run(app, "screenshot " + png);
        // The middle of the button's rounded left end, clear of its border and its title.
        auto seen = Shot(png).at(button->x + button->h / 2, button->y + button->h / 2);
        ASSERT_TRUE(seen);
        const auto expected = rgbOf(kThemeFractions[1]);
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR((*seen)[c], expected[c], 2) << "channel " << c;
        quit(app);
    }
    {
        ChildProcess app;
        ASSERT_NO_FATAL_FAILURE(launch(app, "second"));
        expectSettingsLabels(app, {"提示音4", "7秒", kThemeRows[1]});
        quit(app);
    }
}

// In the desktop window: clicks open the settings and the theme picker, a drag scrolls the
// picker down and back so that its cells are reused, every row keeps its colour, and a click on
// a row chooses that theme.
TEST_F(SettingsE2ETest, InTheWindowRowsAnswerClicksAndScrolledRowsKeepTheirColours) {
    if (!WindowedProgram::available()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    WindowedProgram program;
    ASSERT_TRUE(program.start(VELMORA_PROGRAM, home()));
    ChildProcess& app = program.process();
    ASSERT_EQ(app.command("wait 0", 60), std::vector<std::string>{"ok"});
    const std::string window = program.windowId("Velmora");
    ASSERT_FALSE(window.empty()) << "no window shown";

    // The window shows the screen at 2 pixels a point; a click lands on the middle of the view.
    auto click = [&](const std::string& className, const std::string& text) {
        auto box = windowFrameInDump(app.command("dump"), className, text);
        ASSERT_TRUE(box) << "no " << className << " showing " << text;
        program.xdo({"mousemove", "--window", window, std::to_string(static_cast<int>((box->x + box->w / 2) * 2)),
                     std::to_string(static_cast<int>((box->y + box->h / 2) * 2)), "click", "1"});
    };
    // Clicks and drags reach the application on their own time.
    auto waitForText = [&](const std::string& text) {
        for (int i = 0; i < 50; ++i) {
            if (dumpShows(app.command("dump"), text)) {
                app.command("wait 0.5");  // past the push or pop that shows it
                return true;
            }
            app.command("wait 0.1");
        }
        return false;
    };
    auto drag = [&](int fromY, int toY) {
        std::vector<std::string> steps = {"mousemove",           "--window",  window, "320",
                                          std::to_string(fromY), "mousedown", "1"};
        for (int k = 1; k <= 10; ++k) {
            const int y = fromY + (toY - fromY) * k / 10;
            for (const std::string& part : {std::string("sleep"), std::string("0.03"), std::string("mousemove"),
                                            std::string("--window"), window, std::string("320"), std::to_string(y)})
                steps.push_back(part);
        }
        steps.insert(steps.end(), {"mouseup", "1"});
        program.xdo(steps);
    };

    ASSERT_NO_FATAL_FAILURE(click("Button", "设置"));
    ASSERT_TRUE(waitForText("开服提示音"));
    ASSERT_NO_FATAL_FAILURE(click("TableViewCell", "门派主题"));
    ASSERT_TRUE(waitForText("选择门派主题"));

    drag(1000, 300);  // to the end of the list: the last rows come from reused cells
    ASSERT_TRUE(waitForText(kThemeRows[12]));
    app.command("wait 1.5");
    drag(300, 1100);  // back past the top: it settles at the first row again
    app.command("wait 1.5");
    auto dump = app.command("dump");
    const std::string png = home() + "/window-themes.png";
    run(app, "screenshot " + png);
    Shot shot(png);
    ASSERT_TRUE(shot.isRead());
    int checked = 0;
    for (size_t row = 0; row < kThemeRows.size(); ++row) {
        auto label = windowFrameInDump(dump, "Label", kThemeRows[row]);
        if (!label || label->y + label->h > 568) continue;  // not (wholly) on screen
        ++checked;
        EXPECT_TRUE(shot.shows(*label, rgbOf(kThemeFractions[row]), 6)) << "row " << row << " " << kThemeRows[row];
    }
    EXPECT_GE(checked, 9) << "the list did not come back to its first rows";

    ASSERT_NO_FATAL_FAILURE(click("TableViewCell", kThemeRows[9]));
    EXPECT_TRUE(waitForText("设置"));
    auto settings = app.command("dump");
    EXPECT_TRUE(dumpShows(settings, "开服提示音"));
    EXPECT_TRUE(dumpShows(settings, kThemeRows[9]));

    EXPECT_EQ(app.command("quit"), std::vector<std::string>{"ok"});
    EXPECT_EQ(app.waitExit(20), 0);
}

}  // namespace
