#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;
using velmora::test::LocalTcpListener;

namespace {

constexpr int kScale = 2;  // pixels a point
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 1136;

struct Rgb {
    int r, g, b;
};

std::string describe(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

::testing::AssertionResult near(Rgb seen, Rgb expected, int tolerance) {
    if (std::abs(seen.r - expected.r) <= tolerance && std::abs(seen.g - expected.g) <= tolerance &&
        std::abs(seen.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw " << describe(seen) << ", expected " << describe(expected)
                                         << " within " << tolerance;
}

Rgb fromFractions(double r, double g, double b) {
    return {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
            static_cast<int>(std::lround(b * 255))};
}

Rgb fromHex(std::uint32_t rgb) {
    return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
}

struct Frame {
    double x, y, w, h;
    double midX() const { return x + w / 2; }
    double midY() const { return y + h / 2; }
};

// A screenshot read back with cairo's PNG reader; pixels are looked up by point.
class Screenshot {
public:
    explicit Screenshot(const std::string& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}

    bool isScreenSized() const {
        return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS &&
               cairo_image_surface_get_width(surface_.get()) == kScreenWidth &&
               cairo_image_surface_get_height(surface_.get()) == kScreenHeight;
    }

    Rgb at(double xPoints, double yPoints) const {
        return pixel(static_cast<int>(xPoints * kScale), static_cast<int>(yPoints * kScale));
    }

    // Whether some pixel inside `frame` is within `tolerance` of `color`.
    bool shows(const Frame& frame, Rgb color, int tolerance) const {
        for (int y = static_cast<int>(frame.y * kScale); y < static_cast<int>((frame.y + frame.h) * kScale); ++y)
            for (int x = static_cast<int>(frame.x * kScale); x < static_cast<int>((frame.x + frame.w) * kScale); ++x)
                if (near(pixel(x, y), color, tolerance)) return true;
        return false;
    }

private:
    Rgb pixel(int x, int y) const {
        cairo_surface_t* s = surface_.get();
        const auto* row =
            cairo_image_surface_get_data(s) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        Rgb c = fromHex(p & 0xFFFFFF);
        int alpha = static_cast<int>(p >> 24);
        // An opaque screen has no alpha to undo; a premultiplied pixel would.
        if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 && alpha > 0 && alpha < 255)
            c = {c.r * 255 / alpha, c.g * 255 / alpha, c.b * 255 / alpha};
        return c;
    }

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

// The window-coordinate frame of the nearest view of class `className` among a dump line containing
// `needle` and its ancestors (the lines above it with less indentation), for the first such line
// that has one. Frames add up along the way; no scroll view on the main screen is scrolled here.
std::optional<Frame> frameInDump(const std::vector<std::string>& lines, const std::string& needle,
                                 const std::string& className) {
    struct Entry {
        size_t indent;
        std::string className;
        Frame frame;
    };
    std::vector<Entry> chain;
    for (const auto& line : lines) {
        size_t indent = line.find_first_not_of(' ');
        size_t open = line.find(" (");
        Frame f{};
        if (indent == std::string::npos || open == std::string::npos ||
            std::sscanf(line.c_str() + open, " (%lf, %lf, %lf, %lf)", &f.x, &f.y, &f.w, &f.h) != 4)
            continue;
        while (!chain.empty() && chain.back().indent >= indent) chain.pop_back();
        if (!chain.empty()) {
            f.x += chain.back().frame.x;
            f.y += chain.back().frame.y;
        }
        chain.push_back({indent, line.substr(indent, open - indent), f});
        if (line.find(needle) == std::string::npos) continue;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (it->className == className) return it->frame;
    }
    return std::nullopt;
}

// Theme colours as the theme service defines them.
const Rgb kTheme0 = fromFractions(0.129, 0.718, 0.310);
const Rgb kTheme1 = fromFractions(0.805, 0.0, 0.017);
// Rounding of fractions to 8 bits and of compositing.
constexpr int kTolerance = 2;

class MainScreenScreenshotTest : public velmora::test::ProgramTest {
protected:
    // The store holds "Amber" (listening on 127.0.0.1) and "Birch" (refused).
    void storeServers() {
        ProgramTest::storeServers({{"Amber", listener.port()}, {"Birch", LocalTcpListener::refusedPort()}});
    }

    void launch(ChildProcess& app, const std::string& name) {
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/" + name + "-stderr.txt"));
        run(app, "wait 0.5");
    }

    std::string screenshot(ChildProcess& app, const std::string& name) {
        std::string path = home() + "/" + name + ".png";
        run(app, "screenshot " + path);
        return path;
    }

    static void quit(ChildProcess& app) {
        run(app, "quit");
        EXPECT_EQ(app.waitExit(20), 0);
    }

    // A launch with no stored server: only the background where the tiles go.
    std::string backgroundScreenshot() {
        ChildProcess app;
        launch(app, "background");
        EXPECT_FALSE(dumpShows(app.command("dump"), "未开服")) << "no tile on an empty store";
        std::string path = screenshot(app, "background");
        quit(app);
        return path;
    }

    LocalTcpListener listener;
};

// Two points of a tile on its plain fill: inside the white ring, above the server name and
// below the section line.
std::vector<std::pair<double, double>> plainPointsOfTile(const Frame& tile) {
    return {{tile.midX(), tile.y + 6}, {tile.midX(), tile.y + tile.h - 6}};
}

struct ThemeCase {
    const char* name;
    std::optional<int> storedIndex;  // none: never chosen
    Rgb color;
};

class StartButtonTheme : public MainScreenScreenshotTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(StartButtonTheme, StoppedStartButtonIsFilledWithTheThemeColour) {
    if (GetParam().storedIndex)
        writeFile(home() + "/Preferences.json", "{\"themeIndex\": " + std::to_string(*GetParam().storedIndex) + "}");
    ASSERT_NO_FATAL_FAILURE(storeServers());
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(launch(app, "app"));
    auto dump = app.command("dump");
    auto button = frameInDump(dump, "\"开始监控\"", "Button");
    auto title = frameInDump(dump, "\"开始监控\"", "Label");
    ASSERT_TRUE(button.has_value());
    ASSERT_TRUE(title.has_value());
    Screenshot shot(screenshot(app, "stopped"));
    ASSERT_TRUE(shot.isScreenSized());

    // The centre of the button's rounded left end: clear of its border and left of its title.
    const double x = button->x + button->h / 2, y = button->midY();
    ASSERT_LT(x + 2, title->x) << "the sample point would fall on the title";
    EXPECT_TRUE(near(shot.at(x, y), GetParam().color, kTolerance)) << "start button fill at (" << x << ", " << y << ")";
    quit(app);
}

INSTANTIATE_TEST_SUITE_P(Themes, StartButtonTheme,
                         ::testing::Values(ThemeCase{"NeverChosen", std::nullopt, kTheme0},
                                           ThemeCase{"StoredIndex1", 1, kTheme1}),
                         [](const ::testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

TEST_F(MainScreenScreenshotTest, MonitoringPaintsTheOpenTileInTheThemeColourAndTheClosedTileDark) {
    // Black at 60 % over a background leaves 40 % of it. The background behind the tiles is the
    // same picture in every launch with the same theme, so a launch without servers shows what
    // lies under them, pixel for pixel.
    Screenshot background(backgroundScreenshot());
    ASSERT_TRUE(background.isScreenSized());

    ASSERT_NO_FATAL_FAILURE(storeServers());
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(launch(app, "app"));
    ASSERT_NO_FATAL_FAILURE(run(app, "tap 开始监控"));
    ASSERT_NO_FATAL_FAILURE(
        run(app, "wait 4"));  // the first cycle opens Amber; the next one, 3 seconds later, shows it
    auto dump = app.command("dump");
    ASSERT_TRUE(dumpShows(dump, "已开服")) << "Amber was not seen open in time";
    auto amber = frameInDump(dump, "\"Amber\"", "CityView");
    auto birch = frameInDump(dump, "\"Birch\"", "CityView");
    ASSERT_TRUE(amber.has_value());
    ASSERT_TRUE(birch.has_value());
    Screenshot shot(screenshot(app, "monitoring"));
    ASSERT_TRUE(shot.isScreenSized());

    for (auto [x, y] : plainPointsOfTile(*amber))
        EXPECT_TRUE(near(shot.at(x, y), kTheme0, kTolerance)) << "open tile at (" << x << ", " << y << ")";
    for (auto [x, y] : plainPointsOfTile(*birch)) {
        Rgb under = background.at(x, y);
        ASSERT_GE(std::max({under.r, under.g, under.b}), 60) << "too dark here to tell the shade from the background";
        Rgb expected{static_cast<int>(std::lround(under.r * 0.4)), static_cast<int>(std::lround(under.g * 0.4)),
                     static_cast<int>(std::lround(under.b * 0.4))};
        EXPECT_TRUE(near(shot.at(x, y), expected, kTolerance))
            << "closed tile at (" << x << ", " << y << ") over the background " << describe(under);
    }
    quit(app);
}

TEST_F(MainScreenScreenshotTest, StartNoticeShowsInTheMiddleOfTheScreen) {
    ASSERT_NO_FATAL_FAILURE(storeServers());
    ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(launch(app, "app"));
    run(app, "tap 开始监控");
    run(app, "wait 0.5");  // past the 0.2-second fade-in, well within the 5 seconds
    auto dump = app.command("dump");
    ASSERT_TRUE(dumpShows(dump, "监控已开启请不要锁屏或退出！"));
    auto window = frameInDump(dump, "Window", "Window");
    auto host = frameInDump(dump, "\"尝试第1次连接\"", "View");  // the screen's own view
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(host.has_value());
    Screenshot shot(screenshot(app, "started"));
    ASSERT_TRUE(shot.isScreenSized());

    // Where the notice belongs: 80 points narrower than the screen, 35 high, centred on the
    // screen's view. Found from the rule, not from the notice's own frame.
    const Frame box{host->midX() - (window->w - 80) / 2, host->midY() - 35.0 / 2, window->w - 80, 35};
    const Rgb fill = fromHex(0xFFF6EF), border = fromHex(0xFFD79D), text = fromHex(0xFF8F21);
    for (auto [x, y] : std::vector<std::pair<double, double>>{{box.x + 4, box.y + 4},
                                                              {box.x + box.w - 4, box.y + 4},
                                                              {box.x + 4, box.y + box.h - 4},
                                                              {box.x + box.w - 4, box.y + box.h - 4}})
        EXPECT_TRUE(near(shot.at(x, y), fill, kTolerance)) << "notice fill at (" << x << ", " << y << ")";
    EXPECT_TRUE(near(shot.at(box.x, box.midY()), border, kTolerance)) << "left border";
    EXPECT_TRUE(near(shot.at(box.x + box.w - 0.5, box.midY()), border, kTolerance)) << "right border";
    EXPECT_TRUE(near(shot.at(box.midX(), box.y), border, kTolerance)) << "top border";
    EXPECT_TRUE(shot.shows(box, text, 6)) << "no text in the notice's colour";
    // Just outside the box the screen is not the notice's.
    EXPECT_FALSE(near(shot.at(box.midX(), box.y - 3), fill, 12)) << "the notice reaches above its place";
    quit(app);
}

}  // namespace
