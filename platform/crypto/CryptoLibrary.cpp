/*
 * Opens libcrypto at run time and binds the functions the platform calls into a table. shared()
 * builds one table per process on first use, and loadForTesting() opens another under a given
 * name.
 */
#include "platform/crypto/CryptoLibrary.h"

#include <dlfcn.h>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/LibraryFunctions.h"

namespace platform {

std::unique_ptr<CryptoLibrary> CryptoLibrary::load(const char* soname, std::string* error) {
    void* library = openLibrary(soname, "libcrypto", error);
    if (!library) return nullptr;
    auto t = std::make_unique<CryptoLibrary>();
    // Binding stops at the first missing function, and the library is closed so that no half-bound
    // table is returned.
    if (bindFunction(library, "libcrypto", soname, "EVP_Digest", t->digest, error) &&
        bindFunction(library, "libcrypto", soname, "EVP_md5", t->md5, error) &&
        bindFunction(library, "libcrypto", soname, "EVP_EncodeBlock", t->encodeBlock, error))
        return t;
    dlclose(library);
    return nullptr;
}

const CryptoLibrary* CryptoLibrary::shared(std::string* error) {
    // Filled only by the first call. Because the load is never retried, the same reason is handed
    // to every later caller that asks for it.
    static std::string loadError;
    // Never destroyed or closed: other threads may still digest while the process ends.
    static const CryptoLibrary* const table = [] {
        auto loaded = load(kSoname, &loadError);
        if (!loaded) DebugConsole::log(loadError);
        return loaded.release();
    }();
    if (!table && error) *error = loadError;
    return table;
}

std::unique_ptr<CryptoLibrary> CryptoLibrary::loadForTesting(const char* soname, std::string* error) {
    return load(soname, error);
}

}  // namespace platform
