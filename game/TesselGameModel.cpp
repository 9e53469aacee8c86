/*
 * Runs a sliding-tile game on a square board kept as a flat list of dimension×dimension shared
 * cells, where cell (row, section) sits at row*dimension+section. Move requests enter a bounded
 * queue. queueCommand runs them at once unless a cool-down timer is live or the queue is already
 * running. timerFired runs waiting commands in order until one changes the board, then starts a
 * 0.3-second cool-down whose firing runs the next. A move walks each line toward its leading edge,
 * collapses and merges its tiles, writes the resulting orders into the cells and reports each one
 * to the delegate. Merges raise the score, and reset bumps a generation counter that cuts short a
 * move in progress.
 */
#include "game/TesselGameModel.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>

#include "platform/foundation/RunLoop.h"

namespace {

// Moves that change the board are at least this far apart.
constexpr double kQueueCoolDown = 0.3;
// More waiting requests than this and new ones are dropped.
constexpr std::size_t kMaxWaitingCommands = 100;

using Mode = TesselMergeTileMode;

// Keeps the queue marked as running for the length of one run, so that a request made from a
// completion waits for the loop instead of starting a second run inside the first.
class RunningFlag {
public:
    // The destructor clears the flag even if a completion throws out of the run loop, so the queue
    // can never stay locked.
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

// Collapse step for the cell at one line position: a non-empty cell adds a tile, which needs no
// action when it already stands where sliding would put it.
void addCollapsedTile(std::vector<TesselMergeTile>& tiles, std::size_t position, const TesselTileModel* cell) {
    // Null and empty cells add nothing, so the list holds only occupied cells, in line order.
    if (!cell || cell->empty()) return;
    auto tile = TesselMergeTile::mergeTile();
    tile.setOriginalIndexA(static_cast<long>(position));
    tile.setValue(static_cast<long>(cell->value()));
    // The list size is the place a tile reaches once gaps close. For the line [_,2,_,4], the 2 at
    // position 1 and the 4 at position 3 both get Move; for [2,4,_,_], both get NoAction.
    tile.setMode(position == tiles.size() ? Mode::NoAction : Mode::Move);
    tiles.push_back(tile);
}

// Takes the next place of the merged list and gives the order of the tile that lands there.
class MergedLine {
public:
    // The caller's vector is cleared here, so each line's orders start empty.
    explicit MergedLine(std::vector<TesselMoveOrder>& orders) : orders_(orders) { orders_.clear(); }

    // A tile that takes part in no merge; it moves when its place differs from its index.
    void appendTile(TesselMergeTile tile, std::size_t index) {
        // After a merge the place lags behind the index, so a tile that needed no action becomes a
        // Move. For [2,2,4], the 4 at index 2 lands in place 1.
        if (place_ != index) tile.setMode(Mode::Move);
        append(tile);
    }

    // NoAction tiles produce no order. Move and SingleCombine give a single order from
    // originalIndexA, and DoubleCombine gives one order with two sources.
    void append(const TesselMergeTile& tile) {
        const long destination = static_cast<long>(place_++);
        if (tile.mode() == Mode::DoubleCombine) {
            orders_.push_back(TesselMoveOrder::doubleMoveOrderWithFirstSource(
                tile.originalIndexA(), tile.originalIndexB(), destination, tile.value()));
        } else if (tile.mode() == Mode::Move || tile.mode() == Mode::SingleCombine) {
            orders_.push_back(
                TesselMoveOrder::singleMoveOrderWithSource(tile.originalIndexA(), destination, tile.value()));
        }
    }

private:
    std::size_t place_ = 0;
    std::vector<TesselMoveOrder>& orders_;
};

// What a lookup off the board gives.
const std::shared_ptr<TesselTileModel> kOffBoard;

// Only the empty flag changes; the cell keeps its old value.
void emptyCell(TesselTileModel* cell) {
    if (cell) cell->setEmpty(true);
}

void fillCell(TesselTileModel* cell, unsigned long value) {
    if (!cell) return;
    cell->setEmpty(false);
    cell->setValue(value);
}

}  // namespace

// Creation and reset

std::shared_ptr<TesselGameModel> TesselGameModel::gameModelWithDimension(
    unsigned long dimension, unsigned long winValue, std::weak_ptr<TesselGameModelProtocol> delegate) {
    auto model = std::make_shared<TesselGameModel>(Passkey{});
    model->setDimension(dimension);
    model->setWinValue(winValue);
    model->setDelegate(std::move(delegate));
    // The delegate is set before reset, so it receives the initial scoreChanged(0).
    model->reset();
    return model;
}

TesselGameModel::~TesselGameModel() {
    // Cancelling the timer here stops any cool-down still pending for this engine.
    if (queueTimer_) queueTimer_->invalidate();
}

// The score is reported as 0 and the board is dropped. The generation bump ends any move being
// reported. Clearing waiting commands and the timer lets the next request run at once.
void TesselGameModel::reset() {
    setScore(0);
    gameState_.reset();
    ++boardGeneration_;
    commandQueue_.clear();
    if (queueTimer_) {
        queueTimer_->invalidate();
        queueTimer_.reset();
    }
}

template <typename Report>
void TesselGameModel::report(Report&& send) {
    // Without a live delegate the report is skipped, and nothing is recorded.
    if (auto receiver = delegate_.lock()) send(*receiver);
}

void TesselGameModel::setScore(long score) {
    score_ = score;
    report([score](TesselGameModelProtocol& d) { d.scoreChanged(score); });
}

TesselGameModel::Board& TesselGameModel::createGameState() {
    Board board;
    board.reserve(dimension_ * dimension_);
    // A dimension of 4 gives 16 cells, all starting as empty tiles.
    for (unsigned long i = 0; i < dimension_ * dimension_; ++i) board.push_back(TesselTileModel::emptyTile());
    gameState_ = std::move(board);
    return *gameState_;
}

// Cells

std::shared_ptr<TesselTileModel> TesselGameModel::tileForIndexPath(const platform::IndexPath& path) {
    return cellForPath(path);
}

// For a dimension of 4, row 2 and section 3 map to index 11. The size check covers a board whose
// length does not match the dimension.
const std::shared_ptr<TesselTileModel>& TesselGameModel::cellForPath(const platform::IndexPath& path) {
    // A negative row or section turns into a huge number and falls off the board as well.
    const auto row = static_cast<unsigned long>(path.row);
    const auto section = static_cast<unsigned long>(path.section);
    if (row >= dimension_ || section >= dimension_) return kOffBoard;
    const auto& board = gameState();
    const auto index = row * dimension_ + section;
    return index < board.size() ? board[index] : kOffBoard;
}

void TesselGameModel::setTile(std::shared_ptr<TesselTileModel> tile, const platform::IndexPath& path) {
    // A null tile, an off-board path or a null cell at the path leaves the board untouched.
    if (!tile || !cellForPath(path)) return;
    gameState()[static_cast<std::size_t>(path.row) * dimension_ + static_cast<std::size_t>(path.section)] =
        std::move(tile);
}

void TesselGameModel::insertTileWithValue(unsigned long value, const platform::IndexPath& path) {
    const auto& cell = cellForPath(path);
    // Off-board or occupied cells are ignored with no report; otherwise the existing cell is
    // filled in place.
    if (!cell || !cell->empty()) return;
    cell->setEmpty(false);
    cell->setValue(value);
    report([&](TesselGameModelProtocol& d) { d.insertTileAtIndexPath(path, value); });
}

// Random spawn: a row among those with an empty cell, then an empty cell of that row.

void TesselGameModel::insertAtRandomLocationTileWithValue(unsigned long value) {
    // The board-wide check ensures the row loop ends, and the chosen row has an empty cell, which
    // ensures the section loop ends. Each row with room is equally likely, and then each empty
    // cell in that row is equally likely.
    if (gameState().empty() || !boardHasEmptyCell()) return;
    unsigned long row = randomBelow(dimension_);
    while (!rowHasEmptyCell(row)) row = randomBelow(dimension_);
    unsigned long section = randomBelow(dimension_);
    auto path = platform::IndexPath::indexPathForRow(static_cast<long>(row), static_cast<long>(section));
    while (!cellIsEmpty(path)) {
        section = randomBelow(dimension_);
        path.section = static_cast<long>(section);
    }
    insertTileWithValue(value, path);
}

bool TesselGameModel::cellIsEmpty(const platform::IndexPath& path) {
    const auto& cell = cellForPath(path);
    return cell && cell->empty();
}

bool TesselGameModel::rowHasEmptyCell(unsigned long row) {
    for (unsigned long section = 0; section < dimension_; ++section) {
        if (cellIsEmpty(platform::IndexPath::indexPathForRow(static_cast<long>(row), static_cast<long>(section)))) {
            return true;
        }
    }
    return false;
}

bool TesselGameModel::boardHasEmptyCell() {
    for (unsigned long row = 0; row < dimension_; ++row) {
        if (rowHasEmptyCell(row)) return true;
    }
    return false;
}

void TesselGameModel::setRandomSource(RandomSource source) { randomSource_ = std::move(source); }

unsigned long TesselGameModel::randomBelow(unsigned long bound) const {
    // An installed source takes every draw. The fallback caps the bound at UINT32_MAX and gives 0
    // for bounds 0 and 1.
    if (randomSource_) return randomSource_(bound);
    if (bound <= 1) return 0;
    return arc4random_uniform(static_cast<std::uint32_t>(std::min<unsigned long>(bound, UINT32_MAX)));
}

// The queue

void TesselGameModel::performMoveInDirection(TesselMoveDirection direction,
                                             TesselQueueCommand::Completion completionBlock) {
    queueCommand(TesselQueueCommand::commandWithDirection(direction, std::move(completionBlock)));
}

void TesselGameModel::queueCommand(std::shared_ptr<TesselQueueCommand> command) {
    if (!command) return;
    // With more than 100 waiting, the request is dropped, and its completion is never called.
    if (commandQueue_.size() > kMaxWaitingCommands) return;
    commandQueue_.push_back(std::move(command));
    // While the cool-down is live, the command just waits for the timer.
    if (queueTimerIsRunning()) return;
    timerFired(nullptr);
}

bool TesselGameModel::queueTimerIsRunning() const { return queueTimer_ && queueTimer_->isValid(); }

void TesselGameModel::timerFired(const std::shared_ptr<platform::Timer>& /*timer*/) {
    // A call made from a completion during a run returns here; the command it queued waits for
    // this loop or for the timer.
    if (commandQueue_.empty() || runningQueue_) return;
    {
        RunningFlag running(runningQueue_);
        while (true) {
            auto command = commandQueue_.front();
            commandQueue_.pop_front();
            const bool changed = performCommand(*command);
            if (command->completion()) command->completion()(changed);
            // Commands that change nothing cost no cool-down, so the loop goes on to the next one.
            // The first command that changes the board ends this run.
            if (changed || commandQueue_.empty()) break;
        }
    }
    // A cool-down starts even when no command changed the board. When a firing finds the queue
    // empty, it returns without rescheduling, so the chain stops.
    scheduleQueueTimer();
}

bool TesselGameModel::performCommand(const TesselQueueCommand& command) {
    // A direction outside these four gives false.
    switch (command.direction()) {
    case TesselMoveDirection::Up: return performUpMove();
    case TesselMoveDirection::Down: return performDownMove();
    case TesselMoveDirection::Left: return performLeftMove();
    case TesselMoveDirection::Right: return performRightMove();
    }
    return false;
}

void TesselGameModel::scheduleQueueTimer() {
    // The timer holds the engine weakly: an engine that its owner drops ends its cool-down.
    std::weak_ptr<TesselGameModel> weakSelf = weak_from_this();
    // The holder is filled after the timer exists, so the callback can pass its own timer to
    // timerFired without keeping it alive.
    auto firing = std::make_shared<std::weak_ptr<platform::Timer>>();
    queueTimer_ = platform::Timer::scheduledTimer(
        kQueueCoolDown, false,
        [weakSelf, firing] {
            if (auto self = weakSelf.lock()) self->timerFired(firing->lock());
        },
        platform::RunLoopMode::Default);
    *firing = queueTimer_;
}

// Moves

bool TesselGameModel::performUpMove() { return performMove(TesselMoveDirection::Up); }
bool TesselGameModel::performDownMove() { return performMove(TesselMoveDirection::Down); }
bool TesselGameModel::performLeftMove() { return performMove(TesselMoveDirection::Left); }
bool TesselGameModel::performRightMove() { return performMove(TesselMoveDirection::Right); }

platform::IndexPath TesselGameModel::pathForLinePosition(TesselMoveDirection direction, long line,
                                                         long position) const {
    const long last = static_cast<long>(dimension_) - 1;
    switch (direction) {
    case TesselMoveDirection::Up: return platform::IndexPath::indexPathForRow(position, line);
    case TesselMoveDirection::Down: return platform::IndexPath::indexPathForRow(last - position, line);
    case TesselMoveDirection::Left: return platform::IndexPath::indexPathForRow(line, position);
    case TesselMoveDirection::Right: return platform::IndexPath::indexPathForRow(line, last - position);
    }
    return {};
}

// A delegate that resets the board while a move is reported ends the move there: the rest of it
// belonged to the old board.
bool TesselGameModel::performMove(TesselMoveDirection direction) {
    const auto board = boardGeneration_;
    bool changed = false;
    std::vector<TesselMergeTile> tiles;
    std::vector<TesselMoveOrder> orders;
    tiles.reserve(dimension_);
    orders.reserve(dimension_);
    for (long line = 0; line < static_cast<long>(dimension_) && boardGeneration_ == board; ++line) {
        collectLine(direction, line, tiles);
        // mergeTiles returns false for an empty line or a lone tile already in place. An empty
        // order list means every tile stays put. Either way the line counts as unchanged.
        if (!mergeTiles(tiles, orders) || orders.empty()) continue;
        changed = true;
        // Sources never lie before their destination, and destinations rise within a line, so no
        // order empties a cell that an earlier order filled.
        for (const auto& order : orders) {
            if (boardGeneration_ != board) break;
            applyOrder(order, direction, line);
        }
    }
    return changed;
}

void TesselGameModel::collectLine(TesselMoveDirection direction, long line, std::vector<TesselMergeTile>& tiles) {
    // The buffer is reused across lines and is cleared for each one.
    tiles.clear();
    for (long position = 0; position < static_cast<long>(dimension_); ++position) {
        const auto& cell = cellForPath(pathForLinePosition(direction, line, position));
        addCollapsedTile(tiles, static_cast<std::size_t>(position), cell.get());
    }
}

void TesselGameModel::applyOrder(const TesselMoveOrder& order, TesselMoveDirection direction, long line) {
    const auto value = static_cast<unsigned long>(order.value());
    const auto from = pathForLinePosition(direction, line, order.source1());
    const auto to = pathForLinePosition(direction, line, order.destination());
    // Sources are emptied and the destination filled before the report, so the delegate sees the
    // board already updated.
    emptyCell(cellForPath(from).get());
    if (!order.doubleMove()) {
        fillCell(cellForPath(to).get(), value);
        report([&](TesselGameModelProtocol& d) { d.moveTileFromIndexPath(from, to, value); });
        return;
    }
    const auto second = pathForLinePosition(direction, line, order.source2());
    emptyCell(cellForPath(second).get());
    fillCell(cellForPath(to).get(), value);
    report([&](TesselGameModelProtocol& d) { d.moveTileOne(from, second, to, value); });
}

// Line merge: collapse the tiles toward position 0, merge equal neighbours pairwise, and give an
// order for every place of the merged line whose tile has to move.

std::optional<std::vector<TesselMoveOrder>> TesselGameModel::mergeGroup(const Board& group) {
    std::vector<TesselMergeTile> tiles;
    tiles.reserve(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) addCollapsedTile(tiles, i, group[i].get());
    std::vector<TesselMoveOrder> orders;
    if (!mergeTiles(tiles, orders)) return std::nullopt;
    return orders;
}

bool TesselGameModel::mergeTiles(const std::vector<TesselMergeTile>& tiles, std::vector<TesselMoveOrder>& orders) {
    // MergedLine is built first so the orders are cleared even on the early false returns.
    MergedLine merged(orders);
    if (tiles.empty()) return false;
    if (tiles.size() == 1) {
        if (tiles[0].mode() != Mode::Move) return false;
        merged.append(tiles[0]);
        return true;
    }
    // Only the first merge whose left tile is already in place becomes a SingleCombine. For
    // [2,2,2], all in place: 1→0 with value 4, then the third 2 moves 2→1.
    bool singleCombined = false;
    std::size_t i = 0;
    while (i < tiles.size() - 1) {
        const auto& t1 = tiles[i];
        const auto& t2 = tiles[i + 1];
        if (t1.value() != t2.value()) {
            merged.appendTile(t1, i);
            i += 1;
        } else {
            auto m = TesselMergeTile::mergeTile();
            m.setValue(t1.value() * 2);
            if (!singleCombined && t1.mode() == Mode::NoAction) {
                m.setMode(Mode::SingleCombine);
                m.setOriginalIndexA(t2.originalIndexA());
                singleCombined = true;
            } else {
                // For [4,4,4,4], the second pair becomes a DoubleCombine from 2 and 3 into place 1
                // with value 8, and the score rises by 16.
                m.setMode(Mode::DoubleCombine);
                m.setOriginalIndexA(t1.originalIndexA());
                m.setOriginalIndexB(t2.originalIndexA());
            }
            setScore(score_ + m.value());
            merged.append(m);
            i += 2;
        }
        // The loop stops one before the end, so a tile left unpaired at the last index is appended
        // here.
        if (i == tiles.size() - 1) merged.appendTile(tiles[i], i);
    }
    return true;
}

// Won and lost

bool TesselGameModel::userHasLost() {
    const auto& board = gameState();
    // An empty board counts as lost; any empty cell means a move is still possible.
    if (board.empty()) return true;
    for (const auto& cell : board) {
        if (cell && cell->empty()) return false;
    }
    for (unsigned long r = 0; r < dimension_; ++r) {
        for (unsigned long s = 0; s < dimension_; ++s) {
            const long row = static_cast<long>(r);
            const long section = static_cast<long>(s);
            const auto& cell = cellForPath(platform::IndexPath::indexPathForRow(row, section));
            // Neighbours past the last row or column come back as kOffBoard and are skipped.
            const auto& right = cellForPath(platform::IndexPath::indexPathForRow(row, section + 1));
            const auto& below = cellForPath(platform::IndexPath::indexPathForRow(row + 1, section));
            if (!cell) continue;
            if (right && right->value() == cell->value()) return false;
            if (below && below->value() == cell->value()) return false;
        }
    }
    return true;
}

// Reads values only: a cell that a move emptied keeps its last value and still counts.
std::optional<platform::IndexPath> TesselGameModel::userHasWon() {
    const auto& board = gameState();
    // A zero dimension returns early, so the row and section computed below never divide by zero.
    if (dimension_ == 0) return std::nullopt;
    for (std::size_t i = 0; i < board.size(); ++i) {
        if (board[i] && board[i]->value() == winValue_) {
            // The first matching cell in row-major order wins. With dimension 4, index 6 gives row
            // 1, section 2.
            return platform::IndexPath::indexPathForRow(static_cast<long>(i / dimension_),
                                                        static_cast<long>(i % dimension_));
        }
    }
    return std::nullopt;
}
