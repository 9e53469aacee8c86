/*
 * Builds the board's views and animates its tile views on the engine's reports. Every position
 * comes from cellOrigin, with section along x and row along y, so background cells and tiles line
 * up. Each report updates boardTiles_ before it starts its animation, so the next report of the
 * same move finds tiles at their new cells while earlier slides still run. A merge resolves in
 * finishMerge when its slide ends, and swell then settle give the landing pop.
 */
#include "game/TesselGameboardView.h"

#include <algorithm>

using platform::IndexPath;
using platform::Transform;
using platform::View;

std::shared_ptr<TesselGameboardView> TesselGameboardView::gameboardWithDimension(
    unsigned long dimension, double cellWidth, double cellPadding, double cornerRadius,
    std::optional<platform::Color> backgroundColor, std::optional<platform::Color> foregroundColor) {
    // Cells plus padding on both sides of each; e.g. dimension 4, cellWidth 62, padding 6 gives 4
    // * 68 + 6 = 278 points square.
    const double side = static_cast<double>(dimension) * (cellWidth + cellPadding) + cellPadding;
    auto board = std::make_shared<TesselGameboardView>(platform::Rect(0, 0, side, side));
    board->dimension_ = dimension;
    board->padding_ = cellPadding;
    board->tileSideLength_ = cellWidth;
    board->layer().setCornerRadius(cornerRadius);
    board->cornerRadius_ = cornerRadius;
    board->setBackgroundColor(backgroundColor);
    // Column by column, top to bottom within a column; tiles always come above these.
    for (unsigned long section = 0; section < dimension; ++section) {
        for (unsigned long row = 0; row < dimension; ++row) {
            // Row goes to y and section to x in cellOrigin, so this inner loop walks down one
            // column.
            auto origin =
                board->cellOrigin(IndexPath::indexPathForRow(static_cast<long>(row), static_cast<long>(section)));
            auto background = std::make_shared<View>(platform::Rect(origin.x, origin.y, cellWidth, cellWidth));
            // Cells share the tiles' inner radius so a tile covers its cell exactly.
            background->layer().setCornerRadius(board->innerRadius());
            background->setBackgroundColor(foregroundColor);
            board->addSubview(background);
        }
    }
    return board;
}

TesselGameboardView::TesselGameboardView(platform::Rect frame) : View(frame) {}

const std::shared_ptr<TesselTileAppearanceProvider>& TesselGameboardView::provider() {
    // One provider is made on first use and then handed to every tile, so all tiles share it.
    if (!provider_) provider_ = std::make_shared<TesselTileAppearanceProvider>();
    return provider_;
}

platform::Point TesselGameboardView::cellOrigin(const IndexPath& path) const {
    const double step = tileSideLength_ + padding_;
    // E.g. side 62 and padding 6 give a step of 68, so row 1, section 2 starts at (6 + 2 * 68, 6 +
    // 68) = (142, 74).
    return {padding_ + static_cast<double>(path.section) * step, padding_ + static_cast<double>(path.row) * step};
}

// E.g. a board radius of 6 gives 4 for cells and tiles, and a radius of 1 gives 0 rather than -1.
double TesselGameboardView::innerRadius() const { return std::max(0.0, cornerRadius_ - 2); }

// The signs are tested first, so a negative index cannot wrap to a huge unsigned value and pass.
bool TesselGameboardView::isOnBoard(const IndexPath& path) const {
    return path.row >= 0 && path.section >= 0 && static_cast<unsigned long>(path.row) < dimension_ &&
           static_cast<unsigned long>(path.section) < dimension_;
}

std::shared_ptr<TesselTileView> TesselGameboardView::tileAt(const std::optional<IndexPath>& path) const {
    if (!path) return nullptr;
    auto it = boardTiles_.find(*path);
    return it == boardTiles_.end() ? nullptr : it->second;
}

// Inserting

void TesselGameboardView::insertTileAtIndexPath(const std::optional<IndexPath>& path, unsigned long value) {
    // A missing path, an off-board path or an occupied cell leaves the board unchanged, so a
    // repeated insert report adds no second tile.
    if (!path || !isOnBoard(*path) || tileAt(path)) return;
    auto tile = TesselTileView::tileForPosition(cellOrigin(*path), tileSideLength_, value, innerRadius());
    tile->setDelegate(provider());
    // The tile starts at a tenth of its size, grows to 1.1 after kGrowDelay, then settle brings it
    // back to full size.
    tile->setTransform(Transform::scale(kGrowScale, kGrowScale));
    addSubview(tile);
    // In the map before it has grown, so a move during the animation finds it.
    boardTiles_[*path] = tile;
    View::animate(
        kGrowDuration, kGrowDelay, platform::AnimationOptionNone,
        [tile] { tile->setTransform(Transform::scale(kPopScale, kPopScale)); }, [tile](bool) { settle(tile); });
}

// Moving

void TesselGameboardView::moveTileAtIndexPath(const std::optional<IndexPath>& start,
                                              const std::optional<IndexPath>& end, unsigned long value) {
    auto moving = tileAt(start);
    if (!moving || !end || !isOnBoard(*end)) return;
    auto standing = tileAt(end);
    if (standing == moving) standing = nullptr;  // a tile never merges into itself
    // The standing tile loses its map entry when the mover takes the key, but stays on screen
    // until finishMerge removes it after the slide.
    boardTiles_.erase(*start);
    boardTiles_[*end] = moving;
    slide({moving}, *end, [moving, standing, value](bool finished) {
        if (standing) {
            finishMerge(moving, standing, value, finished);
        } else {
            // A plain slide takes the reported value when it lands, whether or not the animation
            // finished.
            moving->setTileValue(static_cast<long>(value));
        }
    });
}

void TesselGameboardView::moveTileOne(const std::optional<IndexPath>& startA, const std::optional<IndexPath>& startB,
                                      const IndexPath& end, unsigned long value) {
    auto one = tileAt(startA);
    auto two = tileAt(startB);
    // Both tiles must exist and be distinct, and the end must be on the board, or nothing changes.
    if (!one || !two || one == two || !isOnBoard(end)) return;
    boardTiles_.erase(*startA);
    boardTiles_.erase(*startB);
    // The first tile becomes the tile at the end cell; the second is dropped from the map now and
    // from the board in finishMerge.
    boardTiles_[end] = one;
    slide({one, two}, end, [one, two, value](bool finished) { finishMerge(one, two, value, finished); });
}

void TesselGameboardView::slide(const std::vector<std::shared_ptr<TesselTileView>>& tiles, const IndexPath& end,
                                std::function<void(bool finished)> completion) const {
    // Placed by centre, so a tile that is scaled while it grows or pops still lands on its cell.
    const auto origin = cellOrigin(end);
    View::animate(
        kSlideDuration, 0, platform::AnimationOptionBeginFromCurrentState,
        [&tiles, origin] {
            for (const auto& tile : tiles) {
                const auto size = tile->bounds().size;
                tile->setCenter({origin.x + size.width / 2, origin.y + size.height / 2});
            }
        },
        std::move(completion));
}

void TesselGameboardView::finishMerge(const std::shared_ptr<TesselTileView>& survivor,
                                      const std::shared_ptr<TesselTileView>& merged, unsigned long value,
                                      bool finished) {
    // The value is set even when the slide was interrupted, so the label always matches the
    // engine.
    survivor->setTileValue(static_cast<long>(value));
    // Only a slide that ran to its end resets the transform and pops; an interrupted one keeps its
    // current transform.
    if (finished) survivor->setTransform(Transform::identity());
    // Removed in every case, so a merged-away tile never stays on the board.
    merged->removeFromSuperview();
    if (finished) swell(survivor);
}

void TesselGameboardView::swell(const std::shared_ptr<TesselTileView>& tile) {
    // Scales up to kPopScale over kSwellDuration, then settle returns it to identity, 0.16 seconds
    // in all.
    View::animate(
        kSwellDuration, 0, platform::AnimationOptionNone,
        [&tile] { tile->setTransform(Transform::scale(kPopScale, kPopScale)); }, [tile](bool) { settle(tile); });
}

void TesselGameboardView::settle(const std::shared_ptr<TesselTileView>& tile) {
    View::animate(kSettleDuration, 0, platform::AnimationOptionNone,
                  [&tile] { tile->setTransform(Transform::identity()); });
}

// Reset

void TesselGameboardView::reset() {
    // Only tiles still in the map are removed here; a tile already merged away is removed by its
    // own finishMerge.
    for (const auto& [path, tile] : boardTiles_) tile->removeFromSuperview();
    boardTiles_.clear();
}
