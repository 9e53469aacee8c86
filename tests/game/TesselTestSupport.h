/*
 * Shared fixtures for the tile engine tests: a delegate that writes each model callback down as a
 * line of text, and a fixture that builds a model wired to it on the manual clock. makeModel and
 * fill both clear the recorded reports once they finish, so a test's assertions see only the
 * reports its own moves produce. board reads the grid back in the same nested-vector layout that
 * fill takes, so the two can be compared directly.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/TesselGameModel.h"
#include "game/TesselGameModelProtocol.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/IndexPath.h"
#include "tests/support/VelmoraTest.h"

namespace velmora::test {

// Puts the row first, then the section: row 2, section 3 gives "2,3". Every path inside a report
// is written this way.
inline std::string pathText(const platform::IndexPath& p) { return platform::format("%ld,%ld", p.row, p.section); }

// Writes every report down as one line of text, in the order it arrives.
class RecordingDelegate : public TesselGameModelProtocol {
public:
    void scoreChanged(long newScore) override { reports.push_back(platform::format("score %ld", newScore)); }
    void moveTileFromIndexPath(const platform::IndexPath& from, const platform::IndexPath& to,
                               unsigned long value) override {
        // A move of value 4 from row 0, section 1 to row 0, section 3 is recorded as "move 0,1 >
        // 0,3 = 4".
        reports.push_back(platform::format("move %@ > %@ = %lu", pathText(from), pathText(to), value));
    }
    void moveTileOne(const platform::IndexPath& a, const platform::IndexPath& b, const platform::IndexPath& to,
                     unsigned long value) override {
        // This callback has two source cells and one destination, and its report starts with
        // "double" so tests can tell it apart from a plain move.
        reports.push_back(platform::format("double %@ + %@ > %@ = %lu", pathText(a), pathText(b), pathText(to), value));
    }
    void insertTileAtIndexPath(const platform::IndexPath& path, unsigned long value) override {
        reports.push_back(platform::format("insert %@ = %lu", pathText(path), value));
    }

    // Public so tests can compare the whole list. makeModel and fill empty it.
    std::vector<std::string> reports;
};

inline platform::IndexPath cell(long row, long section) { return platform::IndexPath::indexPathForRow(row, section); }

// An engine with a recording delegate on the manual clock.
class TesselEngineTest : public VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        delegate = std::make_shared<RecordingDelegate>();
    }

    // Any reports the model makes while it is being built are cleared, so tests start from an
    // empty list.
    std::shared_ptr<TesselGameModel> makeModel(unsigned long dimension, unsigned long winValue = 2048) {
        auto model = TesselGameModel::gameModelWithDimension(dimension, winValue, delegate);
        delegate->reports.clear();
        return model;
    }

    // Rows top to bottom, 0 for an empty cell. Clears the reports the inserts made.
    void fill(TesselGameModel& model, const std::vector<std::vector<unsigned long>>& rows) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t s = 0; s < rows[r].size(); ++s) {
                // Zero entries are skipped, so a short row leaves its remaining cells untouched.
                // The outer index becomes the IndexPath row and the inner index becomes the
                // section.
                if (rows[r][s]) model.insertTileWithValue(rows[r][s], cell(long(r), long(s)));
            }
        }
        delegate->reports.clear();
    }

    // The board as rows of values, 0 for an empty cell.
    static std::vector<std::vector<unsigned long>> board(TesselGameModel& model) {
        const long n = long(model.dimension());
        std::vector<std::vector<unsigned long>> rows(n, std::vector<unsigned long>(n, 0));
        for (long r = 0; r < n; ++r) {
            for (long s = 0; s < n; ++s) {
                auto tile = model.tileForIndexPath(cell(r, s));
                // An empty tile reads as 0, the same convention fill uses.
                rows[r][s] = tile->empty() ? 0 : tile->value();
            }
        }
        return rows;
    }

    // Created fresh in each SetUp, so reports never carry over between tests.
    std::shared_ptr<RecordingDelegate> delegate;
};

}  // namespace velmora::test
