#include "platform/crypto/CryptoLibrary.h"

#include <dlfcn.h>

#include "platform/foundation/DebugConsole.h"

namespace platform {

namespace {

// Fills `slot` from `library`; false (and `error` set) when the function is missing.
template <typename Function>
bool bind(void* library, const char* soname, const char* name, Function& slot, std::string* error) {
    // dlsym gives an object pointer; POSIX makes it the function's address.
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (slot) return true;
    if (error) *error = std::string("libcrypto (") + soname + ") lacks the function " + name;
    return false;
}

}  // namespace

std::unique_ptr<CryptoLibrary> CryptoLibrary::load(const char* soname, std::string* error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        if (error) *error = std::string("libcrypto is not available: ") + (why ? why : soname);
        return nullptr;
    }
    auto t = std::make_unique<CryptoLibrary>();
    if (bind(library, soname, "EVP_Digest", t->digest, error) && bind(library, soname, "EVP_md5", t->md5, error) &&
        bind(library, soname, "EVP_EncodeBlock", t->encodeBlock, error))
        return t;
    dlclose(library);
    return nullptr;
}

const CryptoLibrary* CryptoLibrary::shared(std::string* error) {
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
