// Start-up as a whole process: from the exec of `velmora --headless` on a first launch (a fresh
// home folder) until it has quit on its first command, next to a trivial program (/bin/true)
// started the same way, alternating in the same run; medians printed (target < 50 ms). And
// the peak memory of the headless program over a short script (target < 40 MB).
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
#include <string>
#include <vector>

#include "tests/support/ScopedTestEnvironment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string gFolder;  // settings and command files
std::vector<double> gStartupMs;
std::vector<double> gTrivialMs;
double gPeakMB = 0;

// Runs `argv` with standard input from `input` and the output thrown away, until it exits;
// the wall time from the spawn to the exit in milliseconds, or a negative value on failure.
double runToExit(std::vector<std::string> argv, const std::string& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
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

private:
    std::string path_;
};

void BM_StartUpWholeProcess(benchmark::State& state) {
    const std::string quit = gFolder + "/quit.txt";
    for (auto _ : state) {
        double trivial = runToExit({"/bin/true"}, quit);
        FreshHome home;
        double startup = runToExit({VELMORA_PROGRAM, "--headless"}, quit);
        if (startup < 0 || trivial < 0) {
            state.SkipWithError("velmora --headless or /bin/true did not run cleanly");
            return;
        }
        gStartupMs.push_back(startup);
        gTrivialMs.push_back(trivial);
        state.SetIterationTime(startup / 1e3);
    }
}
BENCHMARK(BM_StartUpWholeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The headless program over "wait 1" / "quit"; the peak resident size of the waited-for
// children, the largest of which is one of these runs.
void BM_HeadlessPeakMemory(benchmark::State& state) {
    const std::string script = gFolder + "/script.txt";
    for (auto _ : state) {
        FreshHome home;
        if (runToExit({VELMORA_PROGRAM, "--headless"}, script) < 0) {
            state.SkipWithError("velmora --headless failed");
            return;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    gPeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["peak_MB"] = gPeakMB;
}
BENCHMARK(BM_HeadlessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    gFolder = velmora::test::makeTempDir("velmora-bench-startup-files");
    // No sound, no full-screen advertisement to wait for, and no display whatever the session has.
    std::ofstream(gFolder + "/info.json") << R"({"StandIn": {"AdvertisementReady": false}})";
    std::ofstream(gFolder + "/quit.txt") << "quit\n";
    std::ofstream(gFolder + "/script.txt") << "wait 1\nquit\n";
    setenv("VELMORA_INFO", (gFolder + "/info.json").c_str(), 1);
    setenv("VELMORA_AUDIO", "none", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!gStartupMs.empty())
        std::printf("start-up as a whole process, exec of velmora --headless to its exit after quit: median %.1f ms "
                    "over %zu launches (target < 50 ms); a trivial program started the same way %.1f ms\n",
                    median(gStartupMs), gStartupMs.size(), median(gTrivialMs));
    if (gPeakMB > 0) std::printf("velmora --headless peak memory: %.1f MB (target < 40 MB)\n", gPeakMB);
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
    return 0;
}
