/*
 * Plays random games on the engine and checks every step against a separate reference for slide
 * and merge. slideLine and referenceMove compute the expected grid and score. at and performDirect
 * share one numbering of directions (0 up, 1 down, 2 left, 3 right), so both sides move the same
 * way. ShadowBoard is the engine's delegate: it replays each report onto its own map, checks it
 * could be applied to a board view, and its grid must also match the reference. After each changed
 * move one tile is spawned at random, and from then on the reference starts from the engine's
 * board.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/game/TesselTestSupport.h"

namespace velmora::test {
namespace {

using Grid = std::vector<std::vector<unsigned long>>;  // [row][section], 0 for empty

// Reference: slide one line toward position 0, merging each equal pair once, first pairs first.
long slideLine(std::vector<unsigned long>& line) {
    // Empty cells are dropped first, so gaps never stop a slide.
    std::vector<unsigned long> tiles;
    for (auto v : line) {
        if (v) tiles.push_back(v);
    }
    std::vector<unsigned long> out;
    long gained = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Each tile pairs only with the next one, and a merged pair is skipped. So {2, 2, 2} gives
        // {4, 2}, not {2, 4} or {8}, and gained adds 4.
        if (i + 1 < tiles.size() && tiles[i] == tiles[i + 1]) {
            out.push_back(tiles[i] * 2);
            gained += long(tiles[i] * 2);
            ++i;
        } else {
            out.push_back(tiles[i]);
        }
    }
    // Pads the line with empty cells back to its full length.
    out.resize(line.size(), 0);
    line = out;
    return gained;
}

// Returns a reference into the grid, so referenceMove can read and write a line through it.
// Position 0 is the edge the tiles move toward.
unsigned long& at(Grid& grid, int direction, std::size_t line, std::size_t position) {
    // last is n − 1, and the grid is taken as square.
    const std::size_t last = grid.size() - 1;
    switch (direction) {
    case 0: return grid[position][line];
    case 1: return grid[last - position][line];
    case 2: return grid[line][position];
    default: return grid[line][last - position];
    }
}

long referenceMove(Grid& grid, int direction) {
    long gained = 0;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        std::vector<unsigned long> line;
        // Copies line k out, slides it, then writes it back cell by cell.
        for (std::size_t p = 0; p < grid.size(); ++p) line.push_back(at(grid, direction, k, p));
        gained += slideLine(line);
        for (std::size_t p = 0; p < grid.size(); ++p) at(grid, direction, k, p) = line[p];
    }
    return gained;
}

// Replays the reports on a board of its own, checking what the board view relies on: inserts
// land on free cells, a move starts at a tile, a merge lands on its partner or a free cell.
class ShadowBoard : public TesselGameModelProtocol {
public:
    // Keeps only the last reported score, which must equal the running total.
    void scoreChanged(long newScore) override { lastScore = newScore; }
    void moveTileFromIndexPath(const platform::IndexPath& from, const platform::IndexPath& to,
                               unsigned long value) override {
        ++reports;
        // A failed ASSERT returns from this callback only; the test itself keeps running.
        ASSERT_TRUE(tiles.count(from)) << "move from a free cell " << pathText(from);
        const auto moving = tiles[from];
        tiles.erase(from);
        // A tile already at the destination means a merge, so the values must be equal and the
        // result doubled.
        if (tiles.count(to)) {
            EXPECT_EQ(tiles[to], moving) << "merge onto a different value at " << pathText(to);
            EXPECT_EQ(value, moving * 2);
        } else {
            // On a free cell the value may either stay the same or double, so both are accepted.
            EXPECT_TRUE(value == moving || value == moving * 2);
        }
        tiles[to] = value;
    }
    void moveTileOne(const platform::IndexPath& a, const platform::IndexPath& b, const platform::IndexPath& to,
                     unsigned long value) override {
        ++reports;
        ASSERT_TRUE(tiles.count(a) && tiles.count(b)) << "double move from a free cell";
        EXPECT_EQ(tiles[a], tiles[b]);
        EXPECT_EQ(value, tiles[a] * 2);
        // Both sources are erased before the check, so a destination equal to one of the sources
        // counts as free.
        tiles.erase(a);
        tiles.erase(b);
        EXPECT_FALSE(tiles.count(to)) << "double move onto a tile at " << pathText(to);
        tiles[to] = value;
    }
    void insertTileAtIndexPath(const platform::IndexPath& path, unsigned long value) override {
        ++reports;
        EXPECT_FALSE(tiles.count(path)) << "insert onto a tile at " << pathText(path);
        tiles[path] = value;
    }

    // Builds a [row][section] grid for comparison; cells without a tile read 0.
    Grid grid(std::size_t n) const {
        Grid g(n, std::vector<unsigned long>(n, 0));
        for (const auto& [path, value] : tiles) g[path.row][path.section] = value;
        return g;
    }

    std::map<platform::IndexPath, unsigned long> tiles;
    long lastScore = 0;
    int reports = 0;
};

Grid engineGrid(TesselGameModel& model) {
    const std::size_t n = model.dimension();
    Grid g(n, std::vector<unsigned long>(n, 0));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t s = 0; s < n; ++s) {
            auto tile = model.tileForIndexPath(cell(long(r), long(s)));
            // Empty tiles read 0 whatever value they still keep.
            g[r][s] = tile->empty() ? 0 : tile->value();
        }
    }
    return g;
}

bool performDirect(TesselGameModel& model, int direction) {
    switch (direction) {
    case 0: return model.performUpMove();
    case 1: return model.performDownMove();
    case 2: return model.performLeftMove();
    default: return model.performRightMove();
    }
}

class TesselPropertyTest : public VelmoraTest {};

TEST_F(TesselPropertyTest, RandomPlayMatchesTheReferenceSlideAndMerge) {
    // A fixed seed, so a failing game and step can be replayed.
    std::mt19937 rng(20260614);
    for (int game = 0; game < 600; ++game) {
        // Board sides range from 2 to 6.
        const std::size_t n = 2 + rng() % 5;
        auto shadow = std::make_shared<ShadowBoard>();
        auto model = TesselGameModel::gameModelWithDimension(n, 1u << 20, shadow);
        // The engine draws from the same rng, so spawned cells follow the seed too; the lambda
        // returns a value in [0, bound − 1].
        model->setRandomSource(
            [&rng](unsigned long bound) { return std::uniform_int_distribution<unsigned long>(0, bound - 1)(rng); });
        // The per-game chance, in percent, that each cell starts filled.
        const unsigned density = rng() % 100;
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t s = 0; s < n; ++s) {
                // Start values are 2 << 0 to 2 << 4, that is 2 to 32.
                if (rng() % 100 < density) model->insertTileWithValue(2ul << (rng() % 5), cell(long(r), long(s)));
            }
        }
        // The reference starts from the engine's own board after the inserts.
        Grid reference = engineGrid(*model);
        long referenceScore = 0;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(testing::Message() << "game " << game << " step " << step);
            const int direction = int(rng() % 4);
            const Grid before = reference;
            referenceScore += referenceMove(reference, direction);
            const int reportsBefore = shadow->reports;
            const bool changed = performDirect(*model, direction);

            ASSERT_EQ(engineGrid(*model), reference) << "direction " << direction;
            ASSERT_EQ(model->score(), referenceScore);
            ASSERT_EQ(shadow->grid(n), reference);
            EXPECT_EQ(shadow->lastScore, referenceScore);
            // A move counts as changed exactly when the reference grid changed.
            ASSERT_EQ(changed, before != reference);
            if (!changed) {
                // A move that changes nothing sends no reports.
                EXPECT_EQ(shadow->reports, reportsBefore);
                continue;
            }
            // Spawns a 4 one time in ten and a 2 otherwise. A changed move always leaves a free
            // cell, so the spawn must fill exactly one cell that was empty.
            model->insertAtRandomLocationTileWithValue(rng() % 10 == 1 ? 4 : 2);
            Grid spawned = engineGrid(*model);
            int added = 0;
            for (std::size_t r = 0; r < n; ++r) {
                for (std::size_t s = 0; s < n; ++s) {
                    if (spawned[r][s] == reference[r][s]) continue;
                    ++added;
                    EXPECT_EQ(reference[r][s], 0u);
                }
            }
            EXPECT_EQ(added, 1);
            reference = spawned;
            ASSERT_EQ(shadow->grid(n), reference);
        }
    }
}

}  // namespace
}  // namespace velmora::test
