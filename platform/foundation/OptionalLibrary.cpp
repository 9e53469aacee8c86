#include "platform/foundation/OptionalLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/DebugConsole.h"

namespace platform {

namespace {

// Which tables have been made, and the sonames tests named; never destroyed, like the tables.
struct Registry {
    std::mutex mutex;
    std::set<std::string, std::less<>> made;
    std::map<std::string, std::string, std::less<>> sonamesForTesting;
};

Registry& registry() {
    static Registry* const shared = new Registry();
    return *shared;
}

std::string describe(const char* name, const std::string& soname) { return std::string(name) + " (" + soname + ")"; }

}  // namespace

bool openLibraryFromForTesting(std::string_view name, std::string soname) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.made.find(name) != r.made.end()) return false;
    r.sonamesForTesting[std::string(name)] = std::move(soname);
    return true;
}

namespace library_binder {

std::string sonameFor(const char* name, const char* soname) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.made.emplace(name);
    auto named = r.sonamesForTesting.find(std::string_view(name));
    return named != r.sonamesForTesting.end() ? named->second : std::string(soname);
}

void* open(const char* name, const std::string& soname, std::string* error) {
    // RTLD_LOCAL: the library's symbols reach us through the table only. Never closed: a table
    // made from it may be called until the process has ended.
    void* library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = describe(name, soname) + " is not available: " + (why ? why : "cannot be opened");
    }
    return library;
}

void* function(void* library, const char* name, const std::string& soname, const char* symbol, std::string* error) {
    // dlsym with a handle also searches the libraries it loaded (libicui18n gives libicuuc's).
    void* address = dlsym(library, symbol);
    if (!address && error) *error = describe(name, soname) + " lacks the function " + symbol;
    return address;
}

std::string initialiseFailed(const char* name, const std::string& soname) {
    return describe(name, soname) + " failed to initialise";
}

void reportMissing(const std::string& error) { DebugConsole::log(error); }

}  // namespace library_binder

}  // namespace platform
