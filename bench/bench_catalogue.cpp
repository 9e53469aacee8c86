// Parsing the catalogue against awk picking its ten-field lines (awk -F'\t' 'NF==10') of the same
// file, on 100,000 and 1,000,000 lines, alternating in the same run. The parse is timed as the
// program meets it: the first parse in a fresh process (this program started again with
// --parse-once), reading the file included, freeing the result not; awk as a whole process.
// The ratio of the medians is printed for each size (target <= 1.0). Parses in a warm process
// are shown beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "monitor/ServerCatalogue.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/ScopedTestEnvironment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string gSelf;                   // this program, for the --parse-once runs
std::map<long, std::string> gHomes;  // a home folder with its catalogue, by line count
std::map<long, std::vector<double>> gFirstParseMs, gAwkMs;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Catalogue lines as the shipped file writes them, with one malformed line in fifty.
void writeCatalogue(const std::string& path, long lines) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < lines; ++i) {
        out << "第" << i / 2000 + 1 << "区\t剑气长歌" << i << '\t' << 10000 + i << "\t127.0.0." << i % 250 + 1 << '\t'
            << 7000 + i % 1000 << "\t电信一线\t火爆";
        if (i % 50 != 49) out << "\t1\t2026-06-01";
        out << "\t正常\n";
    }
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

// The first parse of a fresh process, in milliseconds; negative on failure.
double firstParseInFreshProcess(long lines) {
    setenv("VELMORA_HOME", gHomes.at(lines).c_str(), 1);
    std::string output;
    if (!runCapturing({gSelf, "--parse-once"}, &output)) return -1;
    return std::strtod(output.c_str(), nullptr);
}

// awk over the catalogue as a whole process, its output thrown away; negative on failure.
double awkProcess(long lines) {
    const auto start = Clock::now();
    if (!runCapturing({"awk", "-F\t", "NF==10", cataloguePath(lines)}, nullptr)) return -1;
    return msSince(start);
}

void BM_FirstParseAgainstAwk(benchmark::State& state) {
    const long lines = state.range(0);
    for (auto _ : state) {
        const double parse = firstParseInFreshProcess(lines);
        const double awk = awkProcess(lines);
        if (parse <= 0 || awk <= 0) {
            state.SkipWithError("the parse or awk did not run cleanly");
            return;
        }
        gFirstParseMs[lines].push_back(parse);
        gAwkMs[lines].push_back(awk);
        state.SetIterationTime(parse / 1e3);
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

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// The child: one parse of the catalogue under VELMORA_HOME, its time printed; the result is
// left to the end of the process.
int parseOnce() {
    const auto start = Clock::now();
    auto catalogue = ServerCatalogue::parseListFile();
    const double ms = msSince(start);
    if (!catalogue || catalogue->serverListArray.empty()) return 1;
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--parse-once") return parseOnce();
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
            "catalogue first parse / awk -F'\\t' 'NF==10' over %ld lines: %.1f ms / %.1f ms, ratio %.3f "
            "(target <= 1.0)\n",
            lines, parse, awk, awk > 0 ? parse / awk : 0.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
