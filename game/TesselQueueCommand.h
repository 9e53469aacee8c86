/*
 * Holds one waiting move: a direction and a completion, which may be empty, that is told whether
 * the move changed the board.
 */
#pragma once

#include <functional>
#include <memory>

#include "game/TesselMoveDirection.h"

// One waiting move request. The completion (may be empty) learns whether the board changed.
class TesselQueueCommand {
public:
    using Completion = std::function<void(bool changed)>;

    static std::shared_ptr<TesselQueueCommand> commandWithDirection(TesselMoveDirection direction,
                                                                    Completion completionBlock);

    TesselMoveDirection direction() const { return direction_; }
    void setDirection(TesselMoveDirection direction) { direction_ = direction; }
    const Completion& completion() const { return completion_; }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

private:
    // Up holds only until commandWithDirection or setDirection writes the direction, so a
    // default-built command means Up.
    TesselMoveDirection direction_ = TesselMoveDirection::Up;
    Completion completion_;
};
