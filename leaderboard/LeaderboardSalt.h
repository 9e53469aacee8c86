#pragma once

#include <optional>
#include <string>

// The salt shared with the leaderboard service, from the "LeaderboardSalt" setting. It is mixed
// into the request tokens and never logged.
class LeaderboardSalt {
public:
    // The setting when it is 13 lower-case ASCII letters; none when missing or malformed.
    static std::optional<std::string> value();
    // Start-up check of the client: a missing or malformed salt is reported on the console.
    static bool verify();
    // MD5Hash_16 of `values` followed by the salt; none without a usable salt.
    static std::optional<std::string> token(const std::string& values);
};
