// Moves per second of the tile engine on a 5 x 5 board with random play (moves performed directly,
// the queue bypassed; a spawn after each move that changed the board, a new game when lost),
// against the same play on a plain array with no cell objects and no reports, measured in this run.
// Prints the engine's moves per second (target >= 1,000,000) and the ratio engine / plain array.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "game/TesselGameModel.h"
#include "game/TesselGameModelProtocol.h"

namespace {

// Side of the square board; PlainBoard stores kDimension * kDimension cells, 25 here.
constexpr unsigned long kDimension = 5;

// Small, fast generator so that the draws do not dominate the figure.
class FastRandom {
public:
    // Advances the state by a fixed step and mixes its bits into a 32-bit draw; each generator
    // starts from the same seed, so every run repeats the same play.
    std::uint32_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>(z ^ (z >> 31));
    }
    // Scales a 32-bit draw into [0, bound) by multiplying and keeping the high 32 bits: a draw of
    // 2^31 with bound 10 gives 5.
    unsigned long below(unsigned long bound) {
        return static_cast<unsigned long>((static_cast<std::uint64_t>(next()) * bound) >> 32);
    }

private:
    std::uint64_t state_ = 20260614;
};

// Counts the reports, as a screen that forwards them would at least read them.
class CountingDelegate : public TesselGameModelProtocol {
public:
    // Keeps the score and counts each move or insert report, so the engine's reports are read
    // rather than dropped.
    void scoreChanged(long newScore) override { score = newScore; }
    void moveTileFromIndexPath(const platform::IndexPath&, const platform::IndexPath&, unsigned long) override {
        ++reports;
    }
    void moveTileOne(const platform::IndexPath&, const platform::IndexPath&, const platform::IndexPath&,
                     unsigned long) override {
        ++reports;
    }
    void insertTileAtIndexPath(const platform::IndexPath&, unsigned long) override { ++reports; }

    long score = 0;
    long reports = 0;
};

// Maps 0..3 to up, down, left and right; the caller passes next() & 3 and spawns only when this
// returns true.
bool performDirect(TesselGameModel& model, std::uint32_t direction) {
    switch (direction) {
    case 0: return model.performUpMove();
    case 1: return model.performDownMove();
    case 2: return model.performLeftMove();
    default: return model.performRightMove();
    }
}

void newEngineGame(TesselGameModel& model) {
    model.reset();
    model.insertAtRandomLocationTileWithValue(2);
    model.insertAtRandomLocationTileWithValue(2);
}

void BM_EngineRandomPlay(benchmark::State& state) {
    auto delegate = std::make_shared<CountingDelegate>();
    auto model = TesselGameModel::gameModelWithDimension(kDimension, 4096, delegate);
    FastRandom random;
    // The engine draws its own spawn positions from the same generator, so both benchmarks pay the
    // same cost per draw.
    model->setRandomSource([&random](unsigned long bound) { return random.below(bound); });
    newEngineGame(*model);
    long games = 1;
    for (auto _ : state) {
        // A move that changes nothing still counts as an iteration, so moves_per_second counts
        // attempted moves in both benchmarks alike.
        if (!performDirect(*model, random.next() & 3)) continue;
        // below(10) == 1 holds for one value in ten, so one spawn in ten is a 4.
        model->insertAtRandomLocationTileWithValue(random.below(10) == 1 ? 4 : 2);
        if (model->userHasLost()) {
            newEngineGame(*model);
            ++games;
        }
    }
    // Keeps the report count, and with it the delegate calls, from being optimised away.
    benchmark::DoNotOptimize(delegate->reports);
    state.counters["moves_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["games"] = double(games);
}
BENCHMARK(BM_EngineRandomPlay)->UseRealTime();

// The same play on a plain array: 0 is an empty cell.
class PlainBoard {
public:
    void newGame(FastRandom& random) {
        cells_.fill(0);
        spawn(random, 2);
        spawn(random, 2);
    }

    bool move(std::uint32_t direction) {
        bool changed = false;
        for (unsigned long k = 0; k < kDimension; ++k) changed |= slide(direction, k);
        return changed;
    }

    // Picks the pick-th empty cell in row order, pick being uniform over the empty cells; a full
    // board is left unchanged.
    void spawn(FastRandom& random, unsigned value) {
        unsigned long free = 0;
        for (auto v : cells_) free += v == 0;
        if (!free) return;
        unsigned long pick = random.below(free);
        for (auto& v : cells_) {
            if (v == 0 && pick-- == 0) {
                v = value;
                return;
            }
        }
    }

    // Not lost while any cell is empty or equals its right or lower neighbour; those two checks
    // cover every adjacent pair once.
    bool lost() const {
        for (unsigned long r = 0; r < kDimension; ++r) {
            for (unsigned long s = 0; s < kDimension; ++s) {
                unsigned v = at(r, s);
                if (!v || (s + 1 < kDimension && at(r, s + 1) == v) || (r + 1 < kDimension && at(r + 1, s) == v)) {
                    return false;
                }
            }
        }
        return true;
    }

    long score = 0;

private:
    unsigned at(unsigned long r, unsigned long s) const { return cells_[r * kDimension + s]; }

    // Maps line k and position p so that p = 0 is the edge the tiles slide toward: up reads column
    // k from the top, down from the bottom, left reads row k from the left, right from the right.
    unsigned& cell(std::uint32_t direction, unsigned long k, unsigned long p) {
        const unsigned long last = kDimension - 1;
        switch (direction) {
        case 0: return cells_[p * kDimension + k];
        case 1: return cells_[(last - p) * kDimension + k];
        case 2: return cells_[k * kDimension + p];
        default: return cells_[k * kDimension + last - p];
        }
    }

    // Compacts the nonzero values of a line toward p = 0, merging each equal pair once: 2, 2, 2,
    // 0, 4 becomes 4, 2, 4, 0, 0 and adds 4 to score.
    bool slide(std::uint32_t direction, unsigned long k) {
        std::array<unsigned, kDimension> out{};
        unsigned long n = 0;
        unsigned pending = 0;
        for (unsigned long p = 0; p < kDimension; ++p) {
            unsigned v = cell(direction, k, p);
            if (!v) continue;
            if (pending == v) {
                out[n++] = v * 2;
                score += static_cast<long>(v) * 2;
                pending = 0;
            } else {
                if (pending) out[n++] = pending;
                pending = v;
            }
        }
        if (pending) out[n++] = pending;
        bool changed = false;
        // Writes the line back through the same mapping and counts a change wherever a cell's
        // value differs.
        for (unsigned long p = 0; p < kDimension; ++p) {
            unsigned& c = cell(direction, k, p);
            changed |= c != out[p];
            c = out[p];
        }
        return changed;
    }

    std::array<unsigned, kDimension * kDimension> cells_{};
};

void BM_PlainArrayRandomPlay(benchmark::State& state) {
    PlainBoard board;
    FastRandom random;
    board.newGame(random);
    for (auto _ : state) {
        if (!board.move(random.next() & 3)) continue;
        board.spawn(random, random.below(10) == 1 ? 4 : 2);
        if (board.lost()) board.newGame(random);
    }
    benchmark::DoNotOptimize(board.score);
    state.counters["moves_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainArrayRandomPlay)->UseRealTime();

// Keeps the real time per move of every run for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records each benchmark's real time per iteration, skipping aggregate rows, and keys it by
    // function name so main can pair the two benchmarks; then prints as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perMove[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perMove;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto engine = reporter.perMove.find("BM_EngineRandomPlay");
    auto plain = reporter.perMove.find("BM_PlainArrayRandomPlay");
    // Inverting the time per move gives moves per second; the ratio is printed only when both
    // benchmarks ran.
    if (engine != reporter.perMove.end() && engine->second > 0) {
        std::printf("tile engine, 5 x 5 random play: %.0f moves per second (target >= 1000000)\n",
                    1.0 / engine->second);
        if (plain != reporter.perMove.end() && plain->second > 0) {
            std::printf("engine / plain array time per move: %.1f ns / %.1f ns = ratio %.2f\n", engine->second * 1e9,
                        plain->second * 1e9, engine->second / plain->second);
        }
    }
    return 0;
}
