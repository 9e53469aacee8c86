// The photo picker over a pictures folder of 2,000 phone photos (12 Mpx JPEGs, hard links of two
// generated ones): the time until its grid is on screen (target under 100 ms), until the first
// screen of thumbnails is (target under 1 s), the frames of the grid scrolling while thumbnails
// arrive (target under 4 ms at 2x) and the peak memory of it all (target under 200 MB). Beside
// them, in the same run: listing the folder, one full decode of one photo, one thumbnail decode
// and frames scrolling back over thumbnails already cached. Last, choosing a 64-megapixel
// picture (an 8000 x 8000 interlaced PNG and a plain 8192 x 8192 one): the longest main-thread
// turn from the pick until the crop screen is drawn (target at most 50 ms), beside the time the
// picture takes to read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/MallocSettings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/shell/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/BigPhoto.h"
#include "tests/support/InterlacedPng.h"
#include "tests/support/ScopedTestEnvironment.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPhotos = 2000;
constexpr int kOpenings = 7;
std::string gPictures;
std::vector<std::string> gOriginals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// "VmHWM" (peak) or "VmRSS" (now) of this process, in MB.
double memoryMb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return -1;
}

// The peak starts again from what is resident now.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool makeFolder(const std::string& home) {
    gPictures = home + "/Pictures";
    fs::create_directories(gPictures);
    // A portrait and a landscape phone photo.
    const std::pair<int, int> sizes[] = {{3024, 4032}, {4032, 3024}};
    for (const auto& [w, h] : sizes) {
        gOriginals.push_back(home + "/photo" + std::to_string(w) + ".jpg");
        if (!velmora::test::writeBigPhoto(gOriginals.back(), w, h)) return false;
    }
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i);
        std::error_code ec;
        fs::create_hard_link(gOriginals[static_cast<size_t>(i) % gOriginals.size()], gPictures + name, ec);
        if (ec) return false;
    }
    setenv("VELMORA_PICTURES", gPictures.c_str(), 1);
    return true;
}

bool screenLoaded(const platform::ImagePickerController& picker) {
    auto loader = picker.thumbnailLoader();
    if (!loader) return false;
    for (size_t i = 0; i < picker.offeredFiles().size(); ++i) {
        auto cell = picker.cellForFile(i);
        if (cell && !cell->image() && !loader->isUnreadable(picker.offeredFiles()[i])) return false;
    }
    return true;
}

struct Opening {
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ImagePickerController> picker;
    double gridMs = 0;
    double firstScreenMs = 0;
};

// The picker as it opens: its view loaded into a window and drawn, then run until every cell on
// screen shows its thumbnail.
Opening open(platform::Renderer& renderer) {
    Opening o;
    auto started = Clock::now();
    o.picker = std::make_shared<platform::ImagePickerController>();
    o.window = std::make_shared<platform::Window>();
    o.window->setRootViewController(o.picker);
    o.window->makeKeyAndVisible();
    platform::markDisplayDirty();
    renderer.renderScreen(*o.window);
    o.gridMs = msSince(started);
    platform::RunLoop::main().runUntil([&] { return screenLoaded(*o.picker); }, 30);
    platform::markDisplayDirty();
    renderer.renderScreen(*o.window);
    o.firstScreenMs = screenLoaded(*o.picker) ? msSince(started) : -1;
    return o;
}

// Lets the decodes of a closed picker finish before the next measurement.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

struct Scroll {
    std::vector<double> loading;  // frames while thumbnails arrive
    std::vector<double> cached;   // frames back over rows whose thumbnails are cached
    size_t decodes = 0;
};

// One frame: the new offset, the thumbnails that came back, a draw.
double frameAt(platform::Renderer& renderer, platform::Window& window, platform::ScrollView& grid, double y) {
    auto started = Clock::now();
    grid.setContentOffset({0, y});
    platform::RunLoop::main().runOnce(0);
    platform::markDisplayDirty();
    renderer.renderScreen(window);
    return msSince(started);
}

// A fresh picker scrolled down at a steady 16 points a frame, one frame every 1/60 s, while its
// thumbnails arrive; then back up over the last four screens, whose thumbnails are cached.
Scroll scroll(platform::Renderer& renderer) {
    Scroll result;
    auto picker = std::make_shared<platform::ImagePickerController>();
    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(picker);
    window->makeKeyAndVisible();
    auto grid = picker->gridView();
    if (!grid) return result;
    constexpr int kFrames = 600, kBack = 120;
    constexpr double kStep = 16;
    auto next = Clock::now();
    auto paced = [&next] {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(16667);
    };
    for (int frame = 0; frame < kFrames; ++frame) {
        paced();
        result.loading.push_back(frameAt(renderer, *window, *grid, kStep * frame));
    }
    result.decodes = picker->thumbnailLoader()->decodesStarted();
    platform::RunLoop::main().runUntil([&] { return screenLoaded(*picker); }, 30);
    for (int frame = kFrames - 1; frame >= kFrames - kBack; --frame) {
        paced();
        result.cached.push_back(frameAt(renderer, *window, *grid, kStep * frame));
    }
    return result;
}

// References, each iteration timed on its own.
std::map<std::string, std::vector<double>> gSamples;

template <typename Work>
void timeEach(benchmark::State& state, const std::string& name, Work work) {
    for (auto _ : state) {
        auto started = Clock::now();
        work();
        const double ms = msSince(started);
        state.SetIterationTime(ms / 1000);
        gSamples[name].push_back(ms);
    }
}

void BM_ListFolder(benchmark::State& state) {
    timeEach(state, "list", [] {
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(gPictures)) {
            files += entry.is_regular_file() ? 1 : 0;
            benchmark::DoNotOptimize(entry.last_write_time());
        }
        benchmark::DoNotOptimize(files);
    });
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

void BM_FullDecodeOfOnePhoto(benchmark::State& state) {
    timeEach(state, "full", [] { benchmark::DoNotOptimize(platform::Image::imageWithContentsOfFile(gOriginals[0])); });
}
BENCHMARK(BM_FullDecodeOfOnePhoto)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ThumbnailDecodeOfOnePhoto(benchmark::State& state) {
    timeEach(state, "thumbnail", [] {
        benchmark::DoNotOptimize(platform::Image::imageWithContentsOfFile(gOriginals[0], platform::Size{155, 155}));
    });
}
BENCHMARK(BM_ThumbnailDecodeOfOnePhoto)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

// A 64-megapixel picture, smooth enough to stay under the picture file bound: a corner of a
// phone photo enlarged. Written as an interlaced or a plain PNG; false when it could not be.
bool writeHugePicture(const std::string& path, int side, bool interlaced) {
    auto photo = platform::Image::imageWithContentsOfFile(gOriginals[0]);
    if (!photo) return false;
    auto huge = photo->regionScaled(platform::Rect(0, 0, 600, 600), side, side, 1.0);
    if (!huge) return false;
    const auto bytes = interlaced ? velmora::test::interlacedPng(*huge) : huge->pngRepresentation();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes.size() <= platform::Image::kMaxFileBytes && fs::file_size(path) == bytes.size();
}

// The settings screen's part of a pick: the picker goes, the crop screen comes.
class CropOnPick : public platform::ImagePickerControllerDelegate {
public:
    std::shared_ptr<platform::NavigationController> navigation;
    void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                       const platform::ImagePickerMediaInfo& info) override {
        picker.dismissViewControllerAnimated(false);
        auto image =
            std::any_cast<std::shared_ptr<platform::Image>>(info.at(platform::kImagePickerControllerOriginalImage));
        navigation->pushViewController(
            std::make_shared<platform::ImageCropViewController>(image, platform::ImageCropMode::Custom), false);
    }
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override {
        picker.dismissViewControllerAnimated(false);
    }
};

struct Choice {
    double longestTurnMs = -1;  // -1: the crop screen did not come
    double untilCropMs = 0;
    size_t turns = 0;
};

// A picture chosen in a picker on screen, as the player meets it: a frame every 1/60 s, each one
// main-thread turn (the pick itself, then the run loop's work and a draw), until the crop screen
// has been drawn.
Choice choose(platform::Renderer& renderer, const std::string& path) {
    Choice choice;
    auto delegate = std::make_shared<CropOnPick>();
    delegate->navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    auto window = std::make_shared<platform::Window>();
    window->setRootViewController(delegate->navigation);
    window->makeKeyAndVisible();
    auto picker = std::make_shared<platform::ImagePickerController>();
    picker->setDelegate(delegate);
    delegate->navigation->presentViewController(picker, false);
    platform::markDisplayDirty();
    renderer.renderScreen(*window);

    // Shared with the pick, which may answer after a choice that timed out has returned.
    auto answer = std::make_shared<std::optional<std::string>>();
    auto next = Clock::now();
    const auto started = Clock::now();
    auto turn = [&](const std::function<void()>& work) {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(16667);
        const auto begun = Clock::now();
        work();
        platform::markDisplayDirty();
        renderer.renderScreen(*window);
        choice.longestTurnMs = std::max(choice.longestTurnMs, msSince(begun));
        ++choice.turns;
    };
    turn([&] { picker->pickFile(path, [answer](const std::string& outcome) { *answer = outcome; }); });
    while (!*answer && msSince(started) < 30000) turn([] { platform::RunLoop::main().runOnce(0); });
    const bool cropShown = *answer && (*answer)->empty() &&
                           std::dynamic_pointer_cast<platform::ImageCropViewController>(
                               delegate->navigation->topViewController()) != nullptr;
    if (!cropShown) {
        std::printf("picker: choosing %s failed: %s\n", path.c_str(), *answer ? (*answer)->c_str() : "no answer");
        choice.longestTurnMs = -1;
        return choice;
    }
    choice.untilCropMs = msSince(started);
    return choice;
}

void reportChoice(platform::Renderer& renderer, const std::string& path, const char* what) {
    const platform::Size screen{
        platform::Screen::mainScreen().bounds().width() * platform::Screen::mainScreen().scale(),
        platform::Screen::mainScreen().bounds().height() * platform::Screen::mainScreen().scale()};
    const auto started = Clock::now();
    const bool readable = platform::Image::imageWithContentsOfFile(path, screen) != nullptr;
    const double read = msSince(started);
    const Choice choice = readable ? choose(renderer, path) : Choice{};
    if (choice.longestTurnMs < 0) {
        std::printf("choose a 64 Mpx picture (%s): not measured\n", what);
        return;
    }
    std::printf(
        "choose a 64 Mpx picture (%s): longest main-thread turn %.1f ms (target <= 50 ms) over %zu frames, crop "
        "screen drawn after %.0f ms; reading the picture alone %.0f ms\n",
        what, choice.longestTurnMs, choice.turns, choice.untilCropMs, read);
}

}  // namespace

int main(int argc, char** argv) {
    platform::applyMallocSettings();  // as the application does at start
    const std::string home = velmora::test::makeTempDir("velmora-bench-picker");
    setenv("VELMORA_HOME", home.c_str(), 1);
    platform::DebugConsole::setQuiet(true);
    if (!makeFolder(home)) {
        std::printf("picker: could not make the pictures folder\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double list = median(gSamples["list"]);
    const double full = median(gSamples["full"]);
    const double thumb = median(gSamples["thumbnail"]);

    const double residentBefore = memoryMb("VmRSS");
    resetPeakMemory();
    platform::Renderer renderer;
    std::vector<double> grid, firstScreen;
    size_t onScreen = 0;
    for (int i = 0; i < kOpenings; ++i) {
        Opening o = open(renderer);
        if (o.firstScreenMs < 0) {
            std::printf("picker: first screen of thumbnails not measured (they did not arrive)\n");
            return 1;
        }
        grid.push_back(o.gridMs);
        firstScreen.push_back(o.firstScreenMs);
        onScreen = 0;
        for (size_t c = 0; c < o.picker->offeredFiles().size(); ++c) onScreen += o.picker->cellForFile(c) ? 1 : 0;
        o = Opening{};
        settle();
    }
    const Scroll scrolled = scroll(renderer);
    const std::vector<double>& frames = scrolled.loading;
    settle();
    const double peak = memoryMb("VmHWM");

    std::printf("\nthe picker over %d photos of 12 Mpx, %d openings:\n", kPhotos, kOpenings);
    std::printf("open the picker, grid on screen: median %.1f ms (target < 100 ms), listing the folder alone %.1f ms\n",
                median(grid), list);
    std::printf(
        "open the picker, first screen of %zu thumbnails: median %.0f ms (target < 1000 ms), one full decode of one "
        "photo %.0f ms, one thumbnail decode %.1f ms\n",
        onScreen, median(firstScreen), full, thumb);
    std::printf(
        "scroll the grid while thumbnails arrive, one frame at 2x: median %.2f ms (target < 4 ms), 95th percentile "
        "%.2f ms, worst %.2f ms over %zu frames with %zu decodes; back over cached thumbnails median %.2f ms\n",
        median(frames), percentile(frames, 0.95),
        frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()), frames.size(), scrolled.decodes,
        median(scrolled.cached));
    std::printf(
        "the picker opened %d times and scrolled: peak memory %.0f MB (target < 200 MB), resident before %.0f MB\n",
        kOpenings, peak, residentBefore);

    const std::string interlaced = home + "/huge-interlaced.png", plain = home + "/huge.png";
    if (!writeHugePicture(interlaced, 8000, true) || !writeHugePicture(plain, 8192, false)) {
        std::printf("picker: could not write the 64 Mpx pictures\n");
        return 1;
    }
    reportChoice(renderer, interlaced, "8000 x 8000 interlaced PNG");
    reportChoice(renderer, plain, "8192 x 8192 PNG");
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
