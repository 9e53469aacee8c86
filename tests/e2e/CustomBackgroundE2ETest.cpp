#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/InterlacedPng.h"
#include "tests/support/ProgramTest.h"

using velmora::test::ChildProcess;
using velmora::test::dumpShows;

namespace {

// The colour at a point of a 2x screenshot, as 0xRRGGBB.
std::uint32_t colourAt(const std::string& png, double x, double y) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    // A failed load returns 0xFFFFFFFF, whose top byte no 0xRRGGBB value has, so it matches no
    // expected colour.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return 0xFFFFFFFF;
    const auto* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    // Two pixels per point: the probe (12, 200) reads row 400, column 24. Cairo's ARGB32 words
    // hold alpha in the top byte, which the mask drops.
    auto word = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y * 2) *
                                                                  stride)[static_cast<int>(x * 2)];
    return word & 0xFFFFFF;
}

// Whether the dump shows the label with this text, not hidden.
bool showsLabel(const std::vector<std::string>& dump, const std::string& text) {
    // A line counts when it holds the text in double quotes and does not carry ' hidden'.
    for (const auto& line : dump)
        if (line.find("\"" + text + "\"") != std::string::npos && line.find(" hidden") == std::string::npos)
            return true;
    return false;
}

bool nearColour(std::uint32_t seen, std::uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>(seen >> shift & 0xFF), b = static_cast<int>(expected >> shift & 0xFF);
        // Each of the three channels may differ by at most 3.
        if (a - b > 3 || b - a > 3) return false;
    }
    return true;
}

class CustomBackgroundE2ETest : public velmora::test::ProgramTest {
protected:
    void start(ChildProcess& app, const std::string& standIn = {}) {
        const std::string info = home() + "/info.json";
        // standIn is spliced in before the closing braces, so it must begin with a comma.
        writeFile(info, R"({"StandIn": {"InternetReachable": "yes", "AdvertisementReady": false)" + standIn + "}}");
        setenv("VELMORA_INFO", info.c_str(), 1);
        std::filesystem::create_directories(home() + "/Pictures");
        ASSERT_TRUE(app.start({VELMORA_PROGRAM, "--headless"}, home() + "/stderr.txt",
                              {"VELMORA_PICTURES=" + home() + "/Pictures"}));
        run(app, "wait 0.5");
    }
    std::string screenshot(ChildProcess& app, const std::string& name) {
        std::string path = home() + "/" + name + ".png";
        run(app, "screenshot " + path);
        return path;
    }
};

TEST_F(CustomBackgroundE2ETest, PickCropShowRestore) {
    // Interlaced and larger than the screen: decoded whole, then reduced.
    const std::string picture = home() + "/Pictures/magenta.png";
    // One colour throughout, so the probe must read magenta wherever the cropped picture lands.
    auto bytes = velmora::test::interlacedPng(*platform::Image::filled(900, 1400, platform::Color::rgba(1, 0, 1)));
    writeFile(picture, std::string(bytes.begin(), bytes.end()));

    ChildProcess app;
    start(app);
    const struct { double x, y; } probe{12, 200};
    const auto theme = colourAt(screenshot(app, "theme"), probe.x, probe.y);
    // The theme must not already be magenta, or the check after the choice would prove nothing.
    EXPECT_FALSE(nearColour(theme, 0xFF00FF));

    // Before the picker is open, pick is refused.
    EXPECT_EQ(app.command("pick " + picture).back(), "error: no image picker shown");
    run(app, "tap 设置");
    run(app, "wait 1");
    run(app, "tap 自定义背景");
    run(app, "alert 1");
    run(app, "wait 1");
    // A missing file is refused with an error, and the next pick still succeeds.
    EXPECT_EQ(app.command("pick " + home() + "/missing.png").back().rfind("error: ", 0), 0u);
    run(app, "pick " + picture);
    run(app, "wait 1");
    EXPECT_TRUE(dumpShows(app.command("dump"), "确定"));
    run(app, "tap 确定");
    run(app, "wait 1");
    EXPECT_FALSE(showsLabel(app.command("dump"), "未设置")) << "the thumbnail replaces the label";
    run(app, "nav left");
    run(app, "wait 1");
    EXPECT_TRUE(nearColour(colourAt(screenshot(app, "custom"), probe.x, probe.y), 0xFF00FF));

    run(app, "tap 设置");
    run(app, "wait 1");
    run(app, "tap 自定义背景");
    run(app, "alert 2");
    EXPECT_TRUE(showsLabel(app.command("dump"), "未设置"));
    run(app, "nav left");
    run(app, "wait 1");
    // Exact equality: removing the picture must bring back the theme's very pixel.
    EXPECT_EQ(colourAt(screenshot(app, "restored"), probe.x, probe.y), theme);
    run(app, "quit");
    EXPECT_EQ(app.waitExit(20), 0);
}

TEST_F(CustomBackgroundE2ETest, QZoneShareWithResult10000ShowsTheAlert) {
    ChildProcess app;
    start(app, R"(, "QQResultCode": 10000)");
    run(app, "tap 设置");
    run(app, "wait 1");
    run(app, "tap 分享给好友");
    run(app, "wait 0.5");
    run(app, "tap QQ空间");
    run(app, "wait 0.5");
    auto dump = app.command("dump");
    bool alert = false;
    for (const auto& line : dump)
        if (line.find("alert title \"Error\" message \"空间分享不支持纯文本分享，请使用图文分享\"") == 0) alert = true;
    EXPECT_TRUE(alert);
    EXPECT_FALSE(dumpShows(dump, "微信好友")) << "the panel has closed";
    run(app, "alert 0");
    run(app, "quit");
    EXPECT_EQ(app.waitExit(20), 0);
}

}  // namespace
