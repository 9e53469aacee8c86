#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

// The application's resources and its information dictionary (resources/Info.json, overlaid
// by the file named in VELMORA_INFO).
class Bundle {
public:
    // The bound of the settings file and of its overlay: hosts, keys and stand-in answers.
    static constexpr std::size_t kMaxInfoBytes = std::size_t{1} << 20;

    static Bundle& main();

    // Folders searched for resources: VELMORA_RESOURCES (colon-separated) or the built-in ones.
    std::vector<std::string> resourceDirectories() const;
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

    Value infoDictionary();
    Value objectForInfoDictionaryKey(const std::string& key);
    // A text setting, or the empty text when it is missing.
    std::string infoString(const std::string& key);
    // Tests: read the dictionary again (after changing VELMORA_INFO or VELMORA_RESOURCES).
    void reloadForTesting();

private:
    std::mutex mutex_;
    std::optional<Value> info_;
};

}  // namespace platform
