#pragma once

#include <memory>
#include <vector>

#include "game/TesselGameboardView.h"
#include "game/TesselTileView.h"
#include "platform/ui/Color.h"
#include "tests/game/TesselTestSupport.h"

namespace velmora::test {

// The tile views that are children of the board, in drawing order.
inline std::vector<std::shared_ptr<TesselTileView>> tileViewsOn(const TesselGameboardView& board) {
    std::vector<std::shared_ptr<TesselTileView>> tiles;
    for (const auto& child : board.subviews()) {
        if (auto tile = std::dynamic_pointer_cast<TesselTileView>(child)) tiles.push_back(tile);
    }
    return tiles;
}

// A colour given in 0-255 components, as the tables write them.
inline platform::Color rgb255(int red, int green, int blue) {
    return platform::Color::rgba(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f);
}

inline void expectColorNear(const platform::Color& actual, const platform::Color& expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-4);
    EXPECT_NEAR(actual.green, expected.green, 1e-4);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-4);
    EXPECT_FLOAT_EQ(actual.alpha, expected.alpha);
}

// A 5 x 5 board of 48-point cells 6 apart, as the game screen makes it, on the manual clock.
class GameboardTest : public VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
        board = TesselGameboardView::gameboardWithDimension(5, 48, 6, 6, platform::Color::blackColor(),
                                                            platform::Color::darkGrayColor());
    }

    // Lets every running animation end.
    void settleAll() { advance(1.0); }

    std::shared_ptr<TesselTileView> tileAt(long row, long section) const {
        auto it = board->boardTiles().find(cell(row, section));
        return it == board->boardTiles().end() ? nullptr : it->second;
    }

    std::shared_ptr<TesselGameboardView> board;
};

}  // namespace velmora::test
