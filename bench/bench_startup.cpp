// Start-up: in process, from making the application delegate to the main screen's first
// viewWillAppear, on a first launch (fresh home folder), against decoding the main screen's
// background picture alone, measured in the same run; median printed (target < 50 ms). And the
// peak memory of the headless program over a short script (target < 40 MB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "tests/support/VelmoraTest.h"
#include "monitor/ViewController.h"

extern char** environ;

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

void BM_StartUpToMainScreen(benchmark::State& state) {
    for (auto _ : state) {
        FreshHome home;
        gAppearedAt.reset();
        auto start = Clock::now();
        auto delegate = std::make_shared<AppDelegate>();
        platform::Storyboard::registerController("ViewController", [] { return std::make_shared<TimedMainScreen>(); });
        auto& application = platform::Application::sharedApplication();
        application.setDelegate(delegate);
        application.launch();
        if (!gAppearedAt) {
            state.SkipWithError("the main screen never appeared");
            return;
        }
        double ms = millisecondsSince(start, *gAppearedAt);
        gStartupMs.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
}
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
void BM_HeadlessPeakMemory(benchmark::State& state) {
    const std::string script = velmora::test::makeTempDir("velmora-bench-script") + "/script.txt";
    std::ofstream(script) << "wait 1\nquit\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = VELMORA_PROGRAM;
    std::string scriptArg = script;
    char* argv[] = {program.data(), const_cast<char*>("--headless"), const_cast<char*>("--script"), scriptArg.data(),
                    nullptr};
    for (auto _ : state) {
        FreshHome home;
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0 ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("velmora --headless failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    gPeakMB = usage.ru_maxrss / 1024.0;
    state.counters["peak_MB"] = gPeakMB;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(script).parent_path(), ec);
}
BENCHMARK(BM_HeadlessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

}  // namespace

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
    return 0;
}
