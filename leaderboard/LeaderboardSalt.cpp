/*
 * Reads and checks the salt setting from the main bundle's info dictionary, and builds request
 * tokens from it.
 */
#include "leaderboard/LeaderboardSalt.h"

#include <algorithm>

#include "common/NSStringZentri.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"

std::optional<std::string> LeaderboardSalt::value() {
    const platform::Value setting = platform::Bundle::main().objectForInfoDictionaryKey("LeaderboardSalt");
    const std::string* salt = setting.text();
    // Example: a text of 12 or 14 characters, or a setting that is not text, gives none.
    if (!salt || salt->size() != 13) return std::nullopt;
    // Only 'a' to 'z' pass; capitals, digits and any non-ASCII byte reject the salt.
    if (!std::all_of(salt->begin(), salt->end(), [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
    return *salt;
}

bool LeaderboardSalt::verify() {
    if (value()) return true;
    platform::DebugConsole::log(
        "LeaderboardSalt setting is missing or not 13 lower-case letters: leaderboard requests carry no token "
        "and the service will refuse them");
    return false;
}

std::optional<std::string> LeaderboardSalt::token(const std::string& values) {
    auto salt = value();
    if (!salt) return std::nullopt;
    // The salt is appended after the values before hashing.
    return MD5Hash_16(values + *salt);
}
