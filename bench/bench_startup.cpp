// Start-up as a whole process: from the exec of `velmora --headless` on a first launch (a fresh
// home folder) until it has quit on its first command, next to a trivial program (/bin/true)
// started the same way, alternating in the same run; medians printed (target < 50 ms). The same
// with a phone photo (3024 x 4032, photo-like, stored as the application stores it: JPEG at
// quality 1.0) as "bg.png". And the headless program's own peak memory over one second, with and
// without that photo (target < 40 MB). Every launch runs with the shipped settings: the
// advertisement and the sound as they ship.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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

#include "tests/support/BigPhoto.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedTestEnvironment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string gFolder;  // settings and command files
std::vector<double> gStartupMs;
std::vector<double> gTrivialMs;
std::vector<double> gBigPhotoStartupMs;
double gPeakMB = 0;
double gBigPhotoPeakMB = 0;

// Runs `argv` with standard input from `input` and the output thrown away, until it exits;
// the wall time from the spawn to the exit in milliseconds, or a negative value on failure.
double runToExit(std::vector<std::string> argv, const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

// A home folder of its own for one launch: the program finds nothing and sets everything up.
class FreshHome {
public:
    FreshHome() : path_(velmora::test::makeTempDir("velmora-bench-startup")) {
        setenv("VELMORA_HOME", path_.c_str(), 1);
    }
    ~FreshHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

using Prepare = std::function<void(const std::string& home)>;

// The photo is made once and copied into each home.
std::string gBigPhoto;
double gBigPhotoMB = 0;

void writeBigPhotoInto(const std::string& home) {
    if (gBigPhoto.empty()) {
        gBigPhoto = gFolder + "/bg.png";
        velmora::test::writeBigPhoto(gBigPhoto);
        std::error_code ignored;
        gBigPhotoMB = static_cast<double>(std::filesystem::file_size(gBigPhoto, ignored)) / (1024.0 * 1024.0);
    }
    std::filesystem::create_directories(home + "/Documents");
    std::filesystem::copy_file(gBigPhoto, home + "/Documents/bg.png");
}

// Whole-process launches in fresh homes that `prepare` fills first (before the clock starts).
void measureLaunches(benchmark::State& state, std::vector<double>& samples, std::vector<double>* trivialSamples,
                     const Prepare& prepare = {}) {
    const std::string quit = gFolder + "/quit.txt";
    for (auto _ : state) {
        const double trivial = trivialSamples ? runToExit({"/bin/true"}, quit) : 0;
        FreshHome home;
        if (prepare) prepare(home.path());
        const double startup = runToExit({VELMORA_PROGRAM, "--headless"}, quit);
        if (startup < 0 || trivial < 0) {
            state.SkipWithError("velmora --headless or /bin/true did not run cleanly");
            return;
        }
        samples.push_back(startup);
        if (trivialSamples) trivialSamples->push_back(trivial);
        state.SetIterationTime(startup / 1e3);
    }
}

void BM_StartUpWholeProcess(benchmark::State& state) { measureLaunches(state, gStartupMs, &gTrivialMs); }
BENCHMARK(BM_StartUpWholeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BM_StartUpWithBigPhoto(benchmark::State& state) {
    measureLaunches(state, gBigPhotoStartupMs, nullptr, writeBigPhotoInto);
}
BENCHMARK(BM_StartUpWithBigPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The headless program in a fresh home that `prepare` fills first, over one second: its own
// peak resident size (VmHWM, which starts afresh at exec, so this benchmark's own size does not
// count), in MB, or none when the run failed.
std::optional<double> headlessPeakMB(const Prepare& prepare = {}) {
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

void measureHeadlessPeak(benchmark::State& state, double& peakMB, const Prepare& prepare = {}) {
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

void BM_HeadlessPeakMemory(benchmark::State& state) { measureHeadlessPeak(state, gPeakMB); }
BENCHMARK(BM_HeadlessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HeadlessPeakMemoryWithBigPhoto(benchmark::State& state) {
    measureHeadlessPeak(state, gBigPhotoPeakMB, writeBigPhotoInto);
}
BENCHMARK(BM_HeadlessPeakMemoryWithBigPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    gFolder = velmora::test::makeTempDir("velmora-bench-startup-files");
    // The shipped settings, as a user meets them: the full-screen advertisement as it ships
    // (ready, so it is presented and its countdown started) and the sound as it ships (the
    // audio session made active on whatever output the machine has). Only the display is
    // withheld, whatever the session has: the program runs headless.
    std::ofstream(gFolder + "/quit.txt") << "quit\n";
    unsetenv("VELMORA_INFO");
    unsetenv("VELMORA_AUDIO");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!gStartupMs.empty())
        std::printf(
            "start-up as a whole process, exec of velmora --headless to its exit after quit: median %.1f ms "
            "over %zu launches (target < 50 ms); a trivial program started the same way %.1f ms\n",
            median(gStartupMs), gStartupMs.size(), median(gTrivialMs));
    if (!gBigPhotoStartupMs.empty())
        std::printf(
            "start-up as a whole process with a 3024 x 4032 photo-like bg.png (JPEG at quality 1.0, %.1f MB): median "
            "%.1f ms over %zu launches\n",
            gBigPhotoMB, median(gBigPhotoStartupMs), gBigPhotoStartupMs.size());
    if (gPeakMB > 0) std::printf("velmora --headless peak memory: %.1f MB (target < 40 MB)\n", gPeakMB);
    if (gBigPhotoPeakMB > 0)
        std::printf("velmora --headless peak memory with a 3024 x 4032 bg.png: %.1f MB (target < 40 MB)\n",
                    gBigPhotoPeakMB);
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
    return 0;
}
