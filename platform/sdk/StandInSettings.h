#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// Settings of the outside services: identifiers and keys from the information dictionary, and
// the answers the stand-ins give (the "StandIn" map), each with a realistic desktop default.
class StandInSettings {
public:
    // A text of the information dictionary, or the empty text.
    static std::string info(const std::string& key);
    static Value answer(const std::string& key);
    // true/false, numbers and the texts "true"/"yes"/"1" and "false"/"no"/"0".
    static bool boolAnswer(const std::string& key, bool fallback);
    static std::int64_t integerAnswer(const std::string& key, std::int64_t fallback);
};

}  // namespace platform
