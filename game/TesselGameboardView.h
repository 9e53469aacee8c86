#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "game/TesselTileAppearanceProvider.h"
#include "game/TesselTileView.h"
#include "platform/foundation/IndexPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// The board: a square of background cells and one tile view for every tile on the engine's
// board. It never reads the engine: it grows, slides, re-labels and removes its own tiles on
// the engine's reports, and keeps `boardTiles` in step with the engine's board after every
// call. A tile merged away leaves the map at once and the board at the end of its slide.
class TesselGameboardView : public platform::View {
public:
    using IndexPath = platform::IndexPath;
    using TileMap = std::map<IndexPath, std::shared_ptr<TesselTileView>>;

    // A board of dimension x dimension cells of side cellWidth, cellPadding apart and from the
    // edges, at (0, 0); cells and tiles take the corner radius less 2 (not below 0).
    static std::shared_ptr<TesselGameboardView> gameboardWithDimension(unsigned long dimension, double cellWidth,
                                                                       double cellPadding, double cornerRadius,
                                                                       std::optional<platform::Color> backgroundColor,
                                                                       std::optional<platform::Color> foregroundColor);
    explicit TesselGameboardView(platform::Rect frame);

    // A new tile grows in on a free cell of the board; anything else changes nothing.
    void insertTileAtIndexPath(const std::optional<IndexPath>& path, unsigned long value);
    // One tile slides; when it lands on a standing tile, that tile goes and the mover pops.
    void moveTileAtIndexPath(const std::optional<IndexPath>& start, const std::optional<IndexPath>& end,
                             unsigned long value);
    // Two tiles slide onto one free cell and become the first one.
    void moveTileOne(const std::optional<IndexPath>& startA, const std::optional<IndexPath>& startB,
                     const IndexPath& end, unsigned long value);
    // Every tile in the map leaves the board; tiles already merged away go at the end of their slide.
    void reset();

    const TileMap& boardTiles() const { return boardTiles_; }
    unsigned long dimension() const { return dimension_; }
    double tileSideLength() const { return tileSideLength_; }
    double padding() const { return padding_; }
    double cornerRadius() const { return cornerRadius_; }
    // Created on first use.
    const std::shared_ptr<TesselTileAppearanceProvider>& provider();

    // Top-left corner of a cell, in the board's coordinates.
    platform::Point cellOrigin(const IndexPath& path) const;
    // The radius of the cells and tiles.
    double innerRadius() const;

    std::string className() const override { return "TesselGameboardView"; }

    static constexpr double kGrowDuration = 0.18;
    static constexpr double kGrowDelay = 0.05;
    static constexpr double kSlideDuration = 0.08;
    static constexpr double kSwellDuration = 0.08;
    static constexpr double kSettleDuration = 0.08;
    static constexpr double kGrowScale = 0.1;
    static constexpr double kPopScale = 1.1;

private:
    bool isOnBoard(const IndexPath& path) const;
    std::shared_ptr<TesselTileView> tileAt(const std::optional<IndexPath>& path) const;
    // Moves the tiles to the cell over kSlideDuration, from where they are shown now.
    void slide(const std::vector<std::shared_ptr<TesselTileView>>& tiles, const IndexPath& end,
               std::function<void(bool finished)> completion) const;
    // The end of a merging slide: the mover takes the value, the merged-away tile goes, and
    // the mover pops when the slide ran to its end.
    static void finishMerge(const std::shared_ptr<TesselTileView>& survivor,
                            const std::shared_ptr<TesselTileView>& merged, unsigned long value, bool finished);
    static void swell(const std::shared_ptr<TesselTileView>& tile);
    static void settle(const std::shared_ptr<TesselTileView>& tile);

    TileMap boardTiles_;
    unsigned long dimension_ = 0;
    double tileSideLength_ = 0;
    double padding_ = 0;
    double cornerRadius_ = 0;
    std::shared_ptr<TesselTileAppearanceProvider> provider_;
};
