/*
 * Builds the arguments of the score upload. The constructor replaces an unusable score or level
 * with "0", and the token is computed from those stored values each time arguments() runs. Only
 * fields that hold valid text become arguments.
 */
#include "leaderboard/RegisterApi.h"

#include "leaderboard/LeaderboardSalt.h"

namespace {
// A valid text passes through unchanged. Anything else becomes "0", so score_ and level_ always
// hold text that token() can dereference.
OptionalText validOrZero(OptionalText text) { return isValid(text) ? std::move(text) : OptionalText("0"); }
}  // namespace

RegisterApi::RegisterApi(OptionalText server, OptionalText nick, OptionalText score, OptionalText level)
    : server_(std::move(server)),
      nick_(std::move(nick)),
      score_(validOrZero(std::move(score))),
      level_(validOrZero(std::move(level))) {}

// Concatenates score and level with no separator before hashing. For example, score "2048" and
// level "3" hash the text "20483".
OptionalText RegisterApi::token() const { return LeaderboardSalt::token(*score_ + *level_); }

platform::HttpRequest::Arguments RegisterApi::arguments() const {
    Arguments arguments;
    const OptionalText token = this->token();
    const std::pair<const char*, const OptionalText*> fields[] = {
        {"server", &server_}, {"nick", &nick_}, {"score", &score_}, {"level", &level_}, {"token", &token}};
    // Adds arguments in a fixed key order and skips any invalid value. With the nick missing, for
    // example, the request carries server, score, level and token but no "nick" key.
    for (const auto& [key, value] : fields)
        if (isValid(*value)) arguments.emplace(key, **value);
    return arguments;
}
