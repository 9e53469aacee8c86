// Parsing a 100,000-line catalogue against awk picking the ten-field lines of the same file,
// both measured in this run; the ratio parse / awk is printed at the end (target <= 1.0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/FileManager.h"
#include "monitor/ServerCatalogue.h"
#include "tests/support/VelmoraTest.h"

extern char** environ;

namespace {

constexpr int kLines = 100000;
std::string gListPath;

// Catalogue lines as the shipped file writes them, with one malformed line in fifty.
void writeCatalogue(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
        out << "第" << i / 2000 + 1 << "区\t剑气长歌" << i << '\t' << 10000 + i << "\t127.0.0." << i % 250 + 1 << '\t'
            << 7000 + i % 1000 << "\t电信一线\t火爆";
        if (i % 50 != 49) out << "\t1\t2026-06-01";
        out << "\t正常\n";
    }
}

void BM_ParseListFile(benchmark::State& state) {
    size_t servers = 0;
    for (auto _ : state) {
        auto catalogue = ServerCatalogue::parseListFile();
        if (!catalogue) {
            state.SkipWithError("catalogue not parsed");
            return;
        }
        servers = catalogue->serverListArray.size();
        benchmark::DoNotOptimize(catalogue);
    }
    state.counters["servers"] = static_cast<double>(servers);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ParseListFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

// Runs awk over the catalogue, its output thrown away; false when it did not run cleanly.
bool runAwk() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = gListPath;
    char* argv[] = {const_cast<char*>("awk"), const_cast<char*>("-F\t"), const_cast<char*>("NF==10"), path.data(),
                    nullptr};
    pid_t pid;
    int status = 0;
    bool ok = posix_spawnp(&pid, "awk", &actions, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) >= 0 &&
              WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

void BM_AwkTenFields(benchmark::State& state) {
    for (auto _ : state) {
        if (!runAwk()) {
            state.SkipWithError("awk failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AwkTenFields)->Unit(benchmark::kMillisecond)->UseRealTime();

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Both in every iteration, one after the other, so a changing machine load falls on both
// alike; this gives the ratio.
double gParseSeconds = 0, gAwkSeconds = 0;

void BM_ParseThenAwk(benchmark::State& state) {
    double parse = 0, awk = 0;
    for (auto _ : state) {
        const double t0 = wallSeconds();
        benchmark::DoNotOptimize(ServerCatalogue::parseListFile());
        const double t1 = wallSeconds();
        if (!runAwk()) {
            state.SkipWithError("awk failed");
            break;
        }
        parse += t1 - t0;
        awk += wallSeconds() - t1;
    }
    gParseSeconds += parse;
    gAwkSeconds += awk;
    const double n = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["awk_ms"] = awk / n * 1e3;
    state.counters["ratio"] = awk > 0 ? parse / awk : 0;
}
BENCHMARK(BM_ParseThenAwk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    std::string home = velmora::test::makeTempDir("velmora-bench-catalogue");
    setenv("VELMORA_HOME", home.c_str(), 1);
    gListPath = platform::FileManager::documentPath("serverlist.ini");
    writeCatalogue(gListPath);

    // The first parse of the process also pays for fresh memory; the benchmarks warm up past it.
    const double t0 = wallSeconds();
    const size_t servers = ServerCatalogue::parseListFile()->serverListArray.size();
    std::printf("first parse in this process: %.1f ms for %zu servers\n", (wallSeconds() - t0) * 1e3, servers);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (gAwkSeconds > 0)
        std::printf("catalogue parse / awk -F'\\t' 'NF==10' over %d lines, alternating: ratio %.3f (target <= 1.0)\n",
                    kLines, gParseSeconds / gAwkSeconds);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
