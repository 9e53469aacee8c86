/*
 * Opens libcurl at run time and binds the functions the platform calls into a table that is shared
 * once per process. load stops at the first missing symbol, runs global initialisation only on a
 * complete table, and closes the library on any failure. shared caches either the table or the
 * load error, and the error is logged once.
 */
#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/foundation/DebugConsole.h"

namespace platform {

namespace {

// Fills `slot` from `library`; false (and `error` set) when the symbol is missing.
template <typename Function>
bool bind(void* library, const char* soname, const char* name, Function& slot, std::string& error) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (slot) return true;
    error = std::string("libcurl is not usable: ") + soname + " has no " + name;
    return false;
}

}  // namespace

std::unique_ptr<CurlLibrary> CurlLibrary::load(const char* soname, std::string& error) {
    // RTLD_NOW resolves every symbol at open time, so a broken library fails here rather than on a
    // later call; RTLD_LOCAL keeps its symbols from other libraries.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        // dlerror can return null, in which case the soname names what could not be opened.
        error = std::string("libcurl is not available: ") + (why ? why : soname);
        return nullptr;
    }
    auto t = std::make_unique<CurlLibrary>();
    // The && chain stops at the first missing symbol, so error names exactly that one.
    const bool complete = bind(library, soname, "curl_easy_cleanup", t->easy_cleanup, error) &&
                          bind(library, soname, "curl_easy_escape", t->easy_escape, error) &&
                          bind(library, soname, "curl_easy_getinfo", t->easy_getinfo, error) &&
                          bind(library, soname, "curl_easy_init", t->easy_init, error) &&
                          bind(library, soname, "curl_easy_perform", t->easy_perform, error) &&
                          bind(library, soname, "curl_easy_setopt", t->easy_setopt, error) &&
                          bind(library, soname, "curl_easy_strerror", t->easy_strerror, error) &&
                          bind(library, soname, "curl_free", t->free, error) &&
                          bind(library, soname, "curl_global_init", t->global_init, error) &&
                          bind(library, soname, "curl_multi_add_handle", t->multi_add_handle, error) &&
                          bind(library, soname, "curl_multi_info_read", t->multi_info_read, error) &&
                          bind(library, soname, "curl_multi_init", t->multi_init, error) &&
                          bind(library, soname, "curl_multi_perform", t->multi_perform, error) &&
                          bind(library, soname, "curl_multi_poll", t->multi_poll, error) &&
                          bind(library, soname, "curl_multi_remove_handle", t->multi_remove_handle, error) &&
                          bind(library, soname, "curl_multi_setopt", t->multi_setopt, error) &&
                          bind(library, soname, "curl_multi_wakeup", t->multi_wakeup, error) &&
                          bind(library, soname, "curl_slist_append", t->slist_append, error) &&
                          bind(library, soname, "curl_slist_free_all", t->slist_free_all, error);
    // A missing symbol has already written its own error, so only an initialisation failure
    // replaces it.
    if (complete && t->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) return t;
    if (complete) error = std::string("libcurl is not usable: ") + soname + " failed to initialise";
    dlclose(library);
    return nullptr;
}

const CurlLibrary* CurlLibrary::shared(std::string* error) {
    static std::once_flag once;
    // Never destroyed or closed: the transfer thread may still use it while the process exits.
    static const CurlLibrary* table = nullptr;
    static std::string loadError;
    // call_once makes the first caller, on any thread, do the load while others wait; a failed
    // load is not retried.
    std::call_once(once, [] {
        table = load(kSoname, loadError).release();
        if (!table) DebugConsole::log(loadError);
    });
    // Later callers get the same cached error text.
    if (!table && error) *error = loadError;
    return table;
}

std::string CurlLibrary::loadErrorForTesting(const char* soname) {
    std::string error;
    load(soname, error);  // a table that loaded keeps its library open until the process ends
    return error;
}

}  // namespace platform
