/*
 * Builds a queued move request from a direction and a completion, moving the callback into the new
 * command instead of copying it.
 */
#include "game/TesselQueueCommand.h"

std::shared_ptr<TesselQueueCommand> TesselQueueCommand::commandWithDirection(TesselMoveDirection direction,
                                                                             Completion completionBlock) {
    auto command = std::make_shared<TesselQueueCommand>();
    command->direction_ = direction;
    command->completion_ = std::move(completionBlock);
    return command;
}
