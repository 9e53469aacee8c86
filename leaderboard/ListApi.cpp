#include "leaderboard/ListApi.h"

#include "leaderboard/LeaderboardSalt.h"
#include "platform/foundation/DateFormatter.h"

ListApi::ListApi()
    : time_(platform::DateFormatter("yyyyMMddhhmmss").stringFromDate(platform::dateNow())),
      token_(LeaderboardSalt::token(*time_)) {}

platform::HttpRequest::Arguments ListApi::arguments() const {
    Arguments arguments;
    if (isValid(token_)) arguments.emplace("token", *token_);
    if (isValid(time_)) arguments.emplace("sec", *time_);
    return arguments;
}
