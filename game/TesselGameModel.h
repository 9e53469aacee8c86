#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "game/TesselGameModelProtocol.h"
#include "game/TesselMergeTile.h"
#include "game/TesselMoveDirection.h"
#include "game/TesselMoveOrder.h"
#include "game/TesselQueueCommand.h"
#include "game/TesselTileModel.h"
#include "platform/foundation/IndexPath.h"

namespace platform {
class Timer;
}

// Rules engine of the tile-merging game: an n x n board in row-major order, random spawns, moves
// through a queue with a 0.3-second cool-down, the score, and the won and lost tests. Every change
// is reported to the delegate as it happens.
class TesselGameModel : public std::enable_shared_from_this<TesselGameModel> {
    struct Passkey {};

public:
    using Board = std::vector<std::shared_ptr<TesselTileModel>>;
    using CommandQueue = std::deque<std::shared_ptr<TesselQueueCommand>>;
    // A uniform random integer in [0, bound); every call is a fresh draw.
    using RandomSource = std::function<unsigned long(unsigned long bound)>;

    static std::shared_ptr<TesselGameModel> gameModelWithDimension(unsigned long dimension, unsigned long winValue,
                                                                   std::weak_ptr<TesselGameModelProtocol> delegate);
    explicit TesselGameModel(Passkey) {}
    ~TesselGameModel();
    TesselGameModel(const TesselGameModel&) = delete;
    TesselGameModel& operator=(const TesselGameModel&) = delete;

    void reset();
    void insertAtRandomLocationTileWithValue(unsigned long value);
    void insertTileWithValue(unsigned long value, const platform::IndexPath& path);
    void performMoveInDirection(TesselMoveDirection direction, TesselQueueCommand::Completion completionBlock);
    bool userHasLost();
    std::optional<platform::IndexPath> userHasWon();

    std::shared_ptr<TesselTileModel> tileForIndexPath(const platform::IndexPath& path);
    void setTile(std::shared_ptr<TesselTileModel> tile, const platform::IndexPath& path);

    void queueCommand(std::shared_ptr<TesselQueueCommand> command);
    void timerFired(const std::shared_ptr<platform::Timer>& timer);

    bool performUpMove();
    bool performDownMove();
    bool performLeftMove();
    bool performRightMove();

    // The cells of one line, position 0 first. None when no tile has to move.
    std::optional<std::vector<TesselMoveOrder>> mergeGroup(const Board& group);

    long score() const { return score_; }
    void setScore(long score);
    std::weak_ptr<TesselGameModelProtocol> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TesselGameModelProtocol> delegate) { delegate_ = std::move(delegate); }
    Board& gameState() { return gameState_ ? *gameState_ : createGameState(); }
    void setGameState(std::optional<Board> gameState) {
        gameState_ = std::move(gameState);
        ++boardGeneration_;
    }
    unsigned long dimension() const { return dimension_; }
    void setDimension(unsigned long dimension) { dimension_ = dimension; }
    unsigned long winValue() const { return winValue_; }
    void setWinValue(unsigned long winValue) { winValue_ = winValue; }
    CommandQueue& commandQueue() { return commandQueue_; }
    void setCommandQueue(CommandQueue queue) { commandQueue_ = std::move(queue); }
    const std::shared_ptr<platform::Timer>& queueTimer() const { return queueTimer_; }
    void setQueueTimer(std::shared_ptr<platform::Timer> timer) { queueTimer_ = std::move(timer); }

    // Tests and benchmarks replace the platform's random numbers.
    void setRandomSource(RandomSource source);

private:
    Board& createGameState();
    bool performMove(TesselMoveDirection direction);
    void collectLine(TesselMoveDirection direction, long line, std::vector<TesselMergeTile>& tiles);
    // The cell at a path on the board, or an empty pointer; for immediate use only.
    const std::shared_ptr<TesselTileModel>& cellForPath(const platform::IndexPath& path);
    bool performCommand(const TesselQueueCommand& command);
    platform::IndexPath pathForLinePosition(TesselMoveDirection direction, long line, long position) const;
    void applyOrder(const TesselMoveOrder& order, TesselMoveDirection direction, long line);
    // Fills `orders` from the collapsed tiles of a line; false when no tile has to move.
    bool mergeTiles(const std::vector<TesselMergeTile>& tiles, std::vector<TesselMoveOrder>& orders);
    bool cellIsEmpty(const platform::IndexPath& path);
    bool rowHasEmptyCell(unsigned long row);
    bool boardHasEmptyCell();
    bool queueTimerIsRunning() const;
    void scheduleQueueTimer();
    unsigned long randomBelow(unsigned long bound) const;
    template <typename Report>
    void report(Report&& send);

    long score_ = 0;
    std::weak_ptr<TesselGameModelProtocol> delegate_;
    std::optional<Board> gameState_;
    unsigned long dimension_ = 0;
    unsigned long winValue_ = 0;
    CommandQueue commandQueue_;
    std::shared_ptr<platform::Timer> queueTimer_;
    RandomSource randomSource_;
    bool runningQueue_ = false;
    // Changes whenever the board is dropped or replaced.
    unsigned long boardGeneration_ = 0;
};
