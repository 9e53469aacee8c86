/*
 * Reports every property as optional, whatever name is asked about.
 */
#include "leaderboard/BaseReplyModel.h"

bool BaseReplyModel::propertyIsOptional(const std::string&) const { return true; }
