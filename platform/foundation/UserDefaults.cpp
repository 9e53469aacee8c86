/*
 * Keeps the user settings as a map of Values behind a mutex, loaded once from the JSON file at
 * construction and written back whole by synchronize(). A shared instance for the home folder is
 * created lazily under its own lock and flushed by a handler registered with atexit on its first
 * creation. A file that fails to read or parse is renamed aside; when even that fails, keepFile_
 * makes every later synchronize() refuse, so the damaged file survives.
 */
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <memory>

#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/FileManager.h"

namespace platform {

namespace {
std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

void flushAtExit() {
    std::lock_guard lock(gStandardMutex);
    if (gStandard) gStandard->synchronize();
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard) {
        // The static initializer runs once per process, so a store created again after
        // resetStandardForTesting does not register the handler a second time.
        static bool registered = (std::atexit(flushAtExit), true);
        (void)registered;
        gStandard = std::make_unique<UserDefaults>(FileManager::homeDirectory() + "/Preferences.json");
    }
    return *gStandard;
}

void UserDefaults::resetStandardForTesting() {
    std::lock_guard lock(gStandardMutex);
    gStandard.reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

UserDefaults::~UserDefaults() = default;

void UserDefaults::load() {
    FileManager::ReadFailure failure = FileManager::ReadFailure::None;
    auto text = FileManager::contentsAtPath(path_, kMaxFileBytes, &failure);
    if (!text) {
        // A missing file is the normal first start: the store starts empty and nothing is set
        // aside.
        if (failure != FileManager::ReadFailure::Missing)
            setDamagedFileAside(FileManager::describe(failure, kMaxFileBytes));
        return;
    }
    Value v = Value::fromJson(*text);
    // A parse error gives none and a top-level array or scalar gives a non-map; both count as
    // damage.
    if (const ValueMap* m = v.map()) {
        values_ = *m;
    } else {
        setDamagedFileAside("not a JSON object");
    }
}

void UserDefaults::setDamagedFileAside(const std::string& why) {
    // A damaged store starts empty and the next flush replaces it, so what could still be
    // mended by hand is set aside first.
    std::string error;
    if (auto aside = platform::setDamagedFileAside(path_, {}, &error)) {
        DebugConsole::log("Preferences.json is damaged; kept as " + *aside + "; starting with empty settings (" + why +
                          ")");
        return;
    }
    // Without a rename the damaged file is still at path_, so synchronize() must not overwrite it.
    keepFile_ = true;
    DebugConsole::log("Preferences.json is damaged (" + why + ") and could not be set aside (" + error +
                      "); starting with empty settings and leaving the file as it is");
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A copy leaves the lock's scope, so no caller holds a reference into values_; a missing key
    // gives none, which the typed getters read as 0, false or 0.0.
    return it == values_.end() ? Value() : it->second;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).integerValue(); }
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    // Booleans, data, arrays and maps give no string here, though stringValue() would give "1" or
    // "0" for a boolean.
    if (v.isText() || v.isInteger() || v.isReal()) return v.stringValue();
    return std::nullopt;
}

void UserDefaults::setObject(Value value, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (value.isNone())
        values_.erase(key);
    else
        values_[key] = std::move(value);
    dirty_ = true;
}

void UserDefaults::setInteger(std::int64_t value, const std::string& key) {
    setObject(Value(static_cast<long long>(value)), key);
}
void UserDefaults::setBool(bool value, const std::string& key) { setObject(Value(value), key); }
void UserDefaults::setDouble(double value, const std::string& key) { setObject(Value(value), key); }
void UserDefaults::removeObjectForKey(const std::string& key) { setObject(Value(), key); }

bool UserDefaults::synchronize() {
    if (keepFile_) {
        DebugConsole::log("Preferences.json not written: it holds damaged settings that could not be set aside");
        return false;
    }
    std::string json;
    {
        std::lock_guard lock(mutex_);
        // The text is built under the lock and written after it is released, so readers and
        // setters are not held up by file I/O.
        json = Value(values_).toJson();
        dirty_ = false;
    }
    if (json.size() > kMaxFileBytes) {
        // Written, it would be damaged at the next start: the settings stored before stay.
        DebugConsole::log("Preferences.json not written: the settings would be larger than " +
                          std::to_string(kMaxFileBytes) + " bytes");
        return false;
    }
    std::string error;
    if (!FileManager::writeAtomically(path_, json, &error)) {
        DebugConsole::log("Preferences.json not written: " + error);
        return false;
    }
    return true;
}

}  // namespace platform
