#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// The user-defaults store, kept in <home>/Preferences.json. Values set without synchronize()
// are read back at once and written at exit. A file that cannot serve as the store (past the
// bound, unreadable, not a JSON object) is damaged: it is renamed aside to
// Preferences.damaged-YYYYMMDD-HHMMSS.json (never copied) and the store starts empty.
class UserDefaults {
public:
    // The bound of the settings file: a few dozen short values need a few kilobytes.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    static UserDefaults& standard();
    // Tests: drop the shared store and load it again from the current home folder.
    static void resetStandardForTesting();

    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::int64_t integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    Value objectForKey(const std::string& key) const;

    void setInteger(std::int64_t value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setObject(Value value, const std::string& key);  // none removes the key
    void removeObjectForKey(const std::string& key);

    // Atomic write of the whole store; false when it could not be written, when it would
    // replace a damaged file that could not be set aside, or when it would be larger than
    // kMaxFileBytes (the file on disk then stays as it was).
    bool synchronize();
    const std::string& path() const { return path_; }

private:
    void load();
    void setDamagedFileAside(const std::string& why);

    std::string path_;
    mutable std::mutex mutex_;
    ValueMap values_;
    bool dirty_ = false;
    bool keepFile_ = false;
};

}  // namespace platform
