/*
 * Reads outside-service settings from the main bundle's information dictionary. info returns plain
 * texts, answer picks a key from its "StandIn" map, and the typed readers convert that value or
 * return the caller's fallback.
 */
#include "platform/sdk/StandInSettings.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Bundle.h"

namespace platform {

std::string StandInSettings::info(const std::string& key) { return Bundle::main().infoString(key); }

Value StandInSettings::answer(const std::string& key) {
    return Bundle::main().objectForInfoDictionaryKey("StandIn")[key];
}

bool StandInSettings::boolAnswer(const std::string& key, bool fallback) {
    Value value = answer(key);
    if (value.isNumber()) return value.boolValue();
    if (!value.isText()) return fallback;
    std::string text = *value.text();
    // Case is ignored, so "YES" and "True" count as true; any other text, such as "maybe", gives
    // the fallback.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "true" || text == "yes" || text == "1") return true;
    if (text == "false" || text == "no" || text == "0") return false;
    return fallback;
}

std::int64_t StandInSettings::integerAnswer(const std::string& key, std::int64_t fallback) {
    Value value = answer(key);
    if (value.isNumber()) return value.integerValue();
    // Empty text gives the fallback rather than whatever integerValue makes of it.
    if (value.isText() && !value.text()->empty()) return value.integerValue();
    return fallback;
}

}  // namespace platform
