// Two sets of figures.
//
// The first parse: parsing the catalogue against awk picking its ten-field lines (awk -F'\t'
// 'NF==10') of the same file, on 100,000 and 1,000,000 lines, alternating in the same run, both
// as whole processes from their start to their exit, each less the same program's start and
// exit with nothing to do: this program started again with --parse-once (one parse, reading the
// file included, freeing the result not) less --start-only, and awk less awk over an empty file.
// The ratio of the medians is printed for each size (target <= 1.0), with the parse's own time
// inside its process beside it. Parses in a warm process are shown too.
//
// The refresh a player meets: a downloaded catalogue handed to the server-selection screen,
// checked, written over "serverlist.ini" and put in place in the list, at 100,000 lines and at
// the largest body the download accepts. The figure is the longest turn of the main thread from
// the hand-over until the list is in place and laid out, the median over the refreshes (target
// <= 50 ms) with the worst beside it; beside them, in the same process, the same check, write and
// parse done in one turn, as it was done before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/RivoPullToRefreshView.h"
#include "common/UIScrollViewRivoPullToRefresh.h"
#include "monitor/ServerCatalogue.h"
#include "monitor/ServerListClasses.h"
#include "monitor/ServerListViewController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedTestEnvironment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string gSelf;                   // this program, for the --parse-once runs
std::map<long, std::string> gHomes;  // a home folder with its catalogue, by line count
std::map<long, std::vector<double>> gFirstParseMs, gFirstParseInsideMs, gAwkMs, gStartMs, gAwkStartMs;
// The refresh, by line count asked for: the longest main-thread turn of each refresh, the time
// until its list was in place, and the old single turn.
std::map<long, std::vector<double>> gLongestTurnMs, gInPlaceMs, gOneTurnMs;
std::map<long, long> gRefreshLines, gRefreshBytes;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One catalogue line as the shipped file writes it, with one malformed line in fifty.
std::string catalogueLine(long i) {
    std::string line = "第" + std::to_string(i / 2000 + 1) + "区\t剑气长歌" + std::to_string(i) + '\t' +
                       std::to_string(10000 + i) + "\t127.0.0." + std::to_string(i % 250 + 1) + '\t' +
                       std::to_string(7000 + i % 1000) + "\t电信一线\t火爆";
    if (i % 50 != 49) line += "\t1\t2026-06-01";
    return line + "\t正常\n";
}

// Catalogue lines up to `lines` of them or `maxBytes`, whichever comes first; the count in `count`.
std::string catalogueText(long lines, size_t maxBytes, long* count = nullptr) {
    std::string text;
    long i = 0;
    for (; i < lines; ++i) {
        std::string line = catalogueLine(i);
        if (text.size() + line.size() > maxBytes) break;
        text += line;
    }
    if (count) *count = i;
    return text;
}

void writeCatalogue(const std::string& path, long lines) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << catalogueText(lines, SIZE_MAX);
}

std::string cataloguePath(long lines) { return gHomes.at(lines) + "/Documents/serverlist.ini"; }

// Runs `argv` to its end with its standard output captured (thrown away when `output` is
// none, so that reading it costs nothing); false unless it exited cleanly.
bool runCapturing(std::vector<std::string> argv, std::string* output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; output && spawned && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output->append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    return spawned && waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fresh process of this program, in milliseconds from its start to its exit: with `mode`
// "--parse-once" it parses once and prints the parse's own time, put in `inside`; with
// "--start-only" it starts and exits. Negative on failure.
double ownProcess(long lines, const char* mode, double* inside) {
    setenv("VELMORA_HOME", gHomes.at(lines).c_str(), 1);
    std::string output;
    const auto start = Clock::now();
    if (!runCapturing({gSelf, mode}, &output)) return -1;
    const double ms = msSince(start);
    *inside = std::strtod(output.c_str(), nullptr);
    return ms;
}

// awk over `path` as a whole process, its output thrown away; negative on failure.
double awkProcess(const std::string& path) {
    const auto start = Clock::now();
    if (!runCapturing({"awk", "-F\t", "NF==10", path}, nullptr)) return -1;
    return msSince(start);
}

// Each side is a whole process less what the same program takes to start and exit with
// nothing to do (this program with --start-only, awk over an empty file), measured alongside.
void BM_FirstParseAgainstAwk(benchmark::State& state) {
    const long lines = state.range(0);
    for (auto _ : state) {
        double inside = 0, ignored = 0;
        const double parse = ownProcess(lines, "--parse-once", &inside);
        const double parseStart = ownProcess(lines, "--start-only", &ignored);
        const double awk = awkProcess(cataloguePath(lines));
        const double awkStart = awkProcess("/dev/null");
        if (parse <= 0 || inside <= 0 || parseStart <= 0 || awk <= 0 || awkStart <= 0) {
            state.SkipWithError("the parse or awk did not run cleanly");
            return;
        }
        gFirstParseMs[lines].push_back(parse - parseStart);
        gFirstParseInsideMs[lines].push_back(inside);
        gAwkMs[lines].push_back(awk - awkStart);
        gStartMs[lines].push_back(parseStart);
        gAwkStartMs[lines].push_back(awkStart);
        state.SetIterationTime(std::max(parse - parseStart, 0.0) / 1e3);
    }
}
BENCHMARK(BM_FirstParseAgainstAwk)->Arg(100000)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParseAgainstAwk)->Arg(1000000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Parses in a process that has parsed before; the results are freed outside the timing.
void BM_WarmParse(benchmark::State& state) {
    const long lines = state.range(0);
    setenv("VELMORA_HOME", gHomes.at(lines).c_str(), 1);
    for (auto _ : state) {
        auto catalogue = ServerCatalogue::parseListFile();
        if (!catalogue) {
            state.SkipWithError("catalogue not parsed");
            return;
        }
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_WarmParse)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server-selection screen as the main screen presents it, on the catalogue in its file.
struct SelectionScreen {
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    std::shared_ptr<ServerListViewController> screen;

    SelectionScreen() {
        registerServerListClasses();
        auto presenting = std::make_shared<platform::ViewController>();
        window->setRootViewController(presenting);
        window->makeKeyAndVisible();
        screen = platform::Storyboard::storyboardWithName("MainView")
                     ->instantiate<ServerListViewController>("ServerListViewController");
        if (!screen) return;
        presenting->presentViewController(std::make_shared<platform::NavigationController>(screen), false);
        window->layoutIfNeeded();
    }
};

// The old way, in one turn: the body checked by a parse, written, read back and parsed again.
double checkWriteAndParseInOneTurn(const std::string& body) {
    const auto start = Clock::now();
    auto checked = ServerCatalogue::parse(body);
    if (!checked || checked->serverListArray.empty()) return -1;
    platform::FileManager::writeAtomically(platform::FileManager::documentPath("serverlist.ini"), body);
    auto parsed = ServerCatalogue::parseListFile();
    const double ms = msSince(start);
    return parsed ? ms : -1;
}

void BM_Refresh(benchmark::State& state) {
    const long size = state.range(0);
    velmora::test::ScopedTestEnvironment environment;
    long lines = 0;
    const std::string body = catalogueText(state.range(0), static_cast<size_t>(state.range(1)), &lines);
    // The stored catalogue is as large as the fresh one: the one it replaces is freed too.
    std::filesystem::create_directories(platform::FileManager::documentsDirectory());
    std::ofstream(platform::FileManager::documentPath("serverlist.ini"), std::ios::binary) << body;
    const auto parsed = ServerCatalogue::parse(body);
    const size_t servers = parsed ? parsed->serverListArray.size() : 0;
    SelectionScreen selection;
    if (servers == 0 || !selection.screen || selection.screen->serverListArray().size() != servers) {
        state.SkipWithError("the screen did not show the stored catalogue");
        return;
    }
    auto& screen = *selection.screen;
    auto header = pullToRefreshView(*screen.serverListTableView());
    for (auto _ : state) {
        std::optional<std::string> handed = body;
        const double updatedBefore = header->lastUpdateDate();
        auto inPlace = [&] { return header->lastUpdateDate() != updatedBefore; };
        const auto start = Clock::now();
        // The hand-over is a turn of its own, and so is each turn after it until the list is
        // in place and laid out.
        screen.catalogueDownloadCompletion(std::move(handed));
        double longest = msSince(start);
        while (!inPlace() && msSince(start) < 60000) {
            const auto turn = Clock::now();
            platform::RunLoop::main().runOnce(0);
            if (inPlace()) selection.window->layoutIfNeeded();
            longest = std::max(longest, msSince(turn));
        }
        const double whole = msSince(start);
        const double oneTurn = checkWriteAndParseInOneTurn(body);
        if (!inPlace() || screen.serverListArray().size() != servers || oneTurn < 0) {
            state.SkipWithError("the fresh catalogue was not put in place");
            return;
        }
        gLongestTurnMs[size].push_back(longest);
        gInPlaceMs[size].push_back(whole);
        gOneTurnMs[size].push_back(oneTurn);
        state.SetIterationTime(longest / 1e3);
    }
    gRefreshLines[size] = lines;
    gRefreshBytes[size] = static_cast<long>(body.size());
}
// 100,000 lines (about 8.9 MB), and as many as the largest body the download accepts holds.
constexpr auto kMaxBody = static_cast<std::int64_t>(platform::URLConnection::kMaximumBodySize);
BENCHMARK(BM_Refresh)->Args({100000, kMaxBody})->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Args({100000000, kMaxBody})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// The child: one parse of the catalogue under VELMORA_HOME, its time printed, or with
// `parse` false nothing but the printing; the result is left to the end of the process.
int childRun(bool parse) {
    const auto start = Clock::now();
    if (parse) {
        auto catalogue = ServerCatalogue::parseListFile();
        if (!catalogue || catalogue->serverListArray.empty()) return 1;
    }
    std::printf("%.3f\n", msSince(start));
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--parse-once") return childRun(true);
    if (argc == 2 && std::string(argv[1]) == "--start-only") return childRun(false);
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    const std::string root = velmora::test::makeTempDir("velmora-bench-catalogue");
    for (long lines : {100000L, 1000000L}) {
        gHomes[lines] = root + "/" + std::to_string(lines);
        writeCatalogue(cataloguePath(lines), lines);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto& [lines, parses] : gFirstParseMs) {
        const double parse = median(parses), awk = median(gAwkMs[lines]);
        std::printf(
            "catalogue first parse / awk -F'\\t' 'NF==10' over %ld lines, whole processes less their empty start: "
            "%.1f ms / %.1f ms, ratio %.3f (target <= 1.0); empty starts %.1f ms / %.1f ms; the parse timed inside "
            "its process %.1f ms\n",
            lines, parse, awk, awk > 0 ? parse / awk : 0.0, median(gStartMs[lines]), median(gAwkStartMs[lines]),
            median(gFirstParseInsideMs[lines]));
    }
    for (const auto& [size, turns] : gLongestTurnMs) {
        std::printf(
            "catalogue refresh of %ld lines (%.1f MB): longest main-thread turn %.1f ms (target <= 50 ms), median "
            "of %zu refreshes, the worst %.1f ms; the same check, write and parse in one turn %.1f ms; list in place "
            "after %.1f ms\n",
            gRefreshLines[size], static_cast<double>(gRefreshBytes[size]) / 1e6, median(turns), turns.size(),
            *std::max_element(turns.begin(), turns.end()), median(gOneTurnMs[size]), median(gInPlaceMs[size]));
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
