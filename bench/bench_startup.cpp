// Start-up: in process, from making the application delegate to the main screen's first
// viewWillAppear, on a first launch (fresh home folder), against decoding the main screen's
// background picture alone, measured in the same run; median printed (target < 50 ms). And the
// peak memory of the headless program over one second (target < 40 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/ui/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/ui/OverlayPanel.h"
#include "monitor/RZDBManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Storyboard.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/BigPhoto.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/VelmoraTest.h"
#include "monitor/ViewController.h"


namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> gAppearedAt;
std::vector<double> gStartupMs;
std::vector<double> gPeerMs;
double gPeakMB = 0;

// The main screen, noting when it first comes on screen.
class TimedMainScreen : public ViewController {
public:
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        if (!gAppearedAt) gAppearedAt = Clock::now();
    }
};

// A first launch: a home folder of its own, nothing loaded yet.
class FreshHome {
public:
    FreshHome() : path_(velmora::test::makeTempDir("velmora-bench-startup")) {
        setenv("VELMORA_HOME", path_.c_str(), 1);
        platform::UserDefaults::resetStandardForTesting();
        RZDBManager::resetShareDBManagerForTesting();
    }
    ~FreshHome() {
        platform::OverlayPanel::removeAllPanelsForTesting();
        platform::Application::sharedApplication().resetForTesting();
        platform::RunLoop::main().resetForTesting();
        RZDBManager::resetShareDBManagerForTesting();
        platform::UserDefaults::resetStandardForTesting();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

double millisecondsSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// One launch in a fresh home folder; `prepare` runs on the folder first. The time to the main
// screen's first appearance, or none.
std::optional<double> timeLaunch(const std::function<void(const std::string& home)>& prepare = {}) {
    FreshHome home;
    if (prepare) prepare(home.path());
    gAppearedAt.reset();
    auto start = Clock::now();
    auto delegate = std::make_shared<AppDelegate>();
    platform::Storyboard::registerController("ViewController", [] { return std::make_shared<TimedMainScreen>(); });
    auto& application = platform::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch();
    if (!gAppearedAt) return std::nullopt;
    return millisecondsSince(start, *gAppearedAt);
}

// One launch an iteration, its time kept in `samples`.
void measureLaunches(benchmark::State& state, std::vector<double>& samples,
                     const std::function<void(const std::string& home)>& prepare = {}) {
    for (auto _ : state) {
        auto ms = timeLaunch(prepare);
        if (!ms) {
            state.SkipWithError("the main screen never appeared");
            return;
        }
        samples.push_back(*ms);
        state.SetIterationTime(*ms / 1e3);
    }
}

void BM_StartUpToMainScreen(benchmark::State& state) { measureLaunches(state, gStartupMs); }
BENCHMARK(BM_StartUpToMainScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The peer: decoding the main screen's background picture alone, which every start-up that
// shows the main screen must do.
void BM_BackgroundPicturePeer(benchmark::State& state) {
    for (auto _ : state) {
        auto start = Clock::now();
        auto picture = platform::Image::imageNamed("main_bg_0");
        double ms = millisecondsSince(start, Clock::now());
        if (!picture) {
            state.SkipWithError("no main_bg_0 among the resources");
            return;
        }
        gPeerMs.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
}
BENCHMARK(BM_BackgroundPicturePeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The headless program over "wait 1" / "quit"; the peak resident size of the waited-for
// children, which are only these runs.
// The headless program in a fresh home that `prepare` fills first, over one second: its own
// peak resident size (VmHWM of its process, which starts afresh at exec, so the size of this
// benchmark process does not count), in MB, or none when the run failed.
std::optional<double> headlessPeakMB(const std::function<void(const std::string& home)>& prepare = {}) {
    FreshHome home;
    if (prepare) prepare(home.path());
    velmora::test::ChildProcess velmora;
    if (!velmora.start({VELMORA_PROGRAM, "--headless"}, "/dev/null") ||
        velmora.command("wait 1", 60) != std::vector<std::string>{"ok"})
        return std::nullopt;
    std::optional<double> peak;
    std::ifstream status("/proc/" + std::to_string(velmora.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024.0;
    velmora.command("quit");
    velmora.waitExit(20);
    return peak;
}

// One headless run an iteration; the highest peak kept in `peakMB`.
void measureHeadlessPeak(benchmark::State& state, double& peakMB,
                         const std::function<void(const std::string& home)>& prepare = {}) {
    for (auto _ : state) {
        auto peak = headlessPeakMB(prepare);
        if (!peak) {
            state.SkipWithError("velmora --headless failed");
            break;
        }
        peakMB = std::max(peakMB, *peak);
    }
    state.counters["peak_MB"] = peakMB;
}

// The headless program over "wait 1" / "quit".
void BM_HeadlessPeakMemory(benchmark::State& state) { measureHeadlessPeak(state, gPeakMB); }
BENCHMARK(BM_HeadlessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

}  // namespace

void reportBigPhoto();

int main(int argc, char** argv) {
    setenv("VELMORA_AUDIO", "none", 1);
    platform::DebugConsole::setQuiet(true);
    // No display for the headless runs, whatever the caller's session has.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double startup = median(gStartupMs);
    const double peer = median(gPeerMs);
    if (!gStartupMs.empty())
        std::printf("start-up to the main screen's first viewWillAppear: median %.2f ms over %zu launches "
                    "(target < 50 ms); decoding the background picture alone %.2f ms, ratio %.2f\n",
                    startup, gStartupMs.size(), peer, peer > 0 ? startup / peer : 0.0);
    if (gPeakMB > 0) std::printf("velmora --headless peak memory: %.1f MB (target < 40 MB)\n", gPeakMB);
    reportBigPhoto();
    return 0;
}

// With a phone photo (3024 x 4032 JPEG) as "bg.png" in the documents folder: start-up to the
// main screen, and the headless program's peak memory (target < 40 MB).
namespace {

std::vector<double> gBigPhotoStartupMs;
double gBigPhotoPeakMB = 0;

void writeBigPhotoInto(const std::string& home) {
    std::filesystem::create_directories(home + "/Documents");
    velmora::test::writeBigPhoto(home + "/Documents/bg.png");
}

// The photo is written before the clock starts.
void BM_StartUpWithBigPhoto(benchmark::State& state) {
    measureLaunches(state, gBigPhotoStartupMs, writeBigPhotoInto);
}
BENCHMARK(BM_StartUpWithBigPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_HeadlessPeakMemoryWithBigPhoto(benchmark::State& state) {
    measureHeadlessPeak(state, gBigPhotoPeakMB, writeBigPhotoInto);
}
BENCHMARK(BM_HeadlessPeakMemoryWithBigPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

void reportBigPhoto() {
    if (!gBigPhotoStartupMs.empty())
        std::printf("start-up to the main screen with a 3024 x 4032 bg.png: median %.2f ms over %zu launches\n",
                    median(gBigPhotoStartupMs), gBigPhotoStartupMs.size());
    if (gBigPhotoPeakMB > 0)
        std::printf("velmora --headless peak memory with a 3024 x 4032 bg.png: %.1f MB (target < 40 MB)\n",
                    gBigPhotoPeakMB);
}
