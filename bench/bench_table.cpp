// The leaderboard's table reloading 100,000 rows, one main-thread turn (target: at most 16 ms,
// a frame). Beside it, in the same run: what any reload must do at least, asking the screen for
// the 100,000 row heights, and the same reload over 100 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/LeaderboardScreenBench.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/VelmoraTest.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kFewEntries = 100;

struct Board {
    velmora::bench::LeaderboardScreen shown;
    std::vector<BoardItem> all;
};

// The leaderboard screen as the game screen pushes it, its list of 100,000 entries answered by a
// local service.
Board& board() {
    static Board b = [] {
        Board made;
        made.shown = velmora::bench::makeLeaderboardScreen(kEntries);
        auto& screen = made.shown.screen;
        made.shown.navigation->pushViewController(screen, false);
        platform::RunLoop::main().runUntil([&screen] { return screen->boardArray().size() == kEntries; }, 60);
        made.all = screen->boardArray();
        return made;
    }();
    return b;
}

void showEntries(size_t count) {
    Board& b = board();
    b.shown.screen->setBoardArray(std::vector<BoardItem>(b.all.begin(), b.all.begin() + static_cast<long>(count)));
}

using Clock = std::chrono::steady_clock;
std::map<std::string, std::vector<double>> gSamples;  // each iteration, in ms

template <typename Work>
void timeEach(benchmark::State& state, const std::string& name, Work work) {
    for (auto _ : state) {
        const auto started = Clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        state.SetIterationTime(ms / 1000);
        gSamples[name].push_back(ms);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// One reload a little way down the list, as after a pull.
void reloadEach(benchmark::State& state, size_t entries, const std::string& name) {
    showEntries(entries);
    auto table = board().shown.screen->boardTableView();
    table->setContentOffset({0, 400}, false);
    timeEach(state, name, [&table] { table->reloadData(); });
    state.counters["rows"] = static_cast<double>(table->numberOfRowsInSection(0));
    state.counters["rows_made"] = static_cast<double>(table->visibleCells().size());
}

void BM_ReloadLeaderboard100000(benchmark::State& state) { reloadEach(state, kEntries, "reload"); }
BENCHMARK(BM_ReloadLeaderboard100000)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

void BM_ReloadLeaderboard100(benchmark::State& state) { reloadEach(state, kFewEntries, "reload few"); }
BENCHMARK(BM_ReloadLeaderboard100)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

// The floor of any reload: the screen asked for the height of each of its 100,000 rows.
void BM_AskRowHeights100000(benchmark::State& state) {
    showEntries(kEntries);
    Board& b = board();
    auto table = b.shown.screen->boardTableView();
    timeEach(state, "heights", [&b, &table] {
        double total = 0;
        for (long r = 0; r < kEntries; ++r)
            total +=
                b.shown.screen->heightForRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(r, 0)).value_or(0);
        benchmark::DoNotOptimize(total);
    });
}
BENCHMARK(BM_AskRowHeights100000)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    const std::string home = velmora::test::makeTempDir("velmora-bench-table");
    setenv("VELMORA_HOME", home.c_str(), 1);
    platform::DebugConsole::setQuiet(true);
    if (board().shown.screen->boardArray().size() != kEntries) {
        std::printf("leaderboard table: not measured (the list of %d entries did not load)\n", kEntries);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto& reloads = gSamples["reload"];
    if (!reloads.empty()) {
        std::printf(
            "\nreload the leaderboard's table of 100,000 rows, one main-thread turn: median %.2f ms (target <= 16 ms), "
            "worst of %zu %.2f ms; the screen's 100,000 row heights alone %.2f ms; the same reload of %d rows %.3f "
            "ms\n",
            median(reloads), reloads.size(), worst(reloads), median(gSamples["heights"]), kFewEntries,
            median(gSamples["reload few"]));
    }
    benchmark::Shutdown();
    return 0;
}
