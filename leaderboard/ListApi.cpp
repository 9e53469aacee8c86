/*
 * Stamps each request with its creation time and sends that stamp together with a salted token.
 */
#include "leaderboard/ListApi.h"

#include "leaderboard/LeaderboardSalt.h"
#include "platform/foundation/DateFormatter.h"

ListApi::ListApi() : time_(platform::DateFormatter("yyyyMMddhhmmss").stringFromDate(platform::dateNow())) {}

OptionalText ListApi::token() const { return LeaderboardSalt::token(*time_); }

platform::HttpRequest::Arguments ListApi::arguments() const {
    Arguments arguments;
    // Each argument is added only when isValid accepts it, so without a usable salt the request
    // carries no "token".
    if (auto token = this->token(); isValid(token)) arguments.emplace("token", *token);
    if (isValid(time_)) arguments.emplace("sec", *time_);
    return arguments;
}
