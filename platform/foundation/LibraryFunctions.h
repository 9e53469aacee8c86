#pragma once

#include <dlfcn.h>

#include <string>

namespace platform {

// Shared by the tables of a library opened on first use (IcuLibrary, CryptoLibrary).

// Opens `soname`; null, with "<name> is not available: <why>" in `error`, when it cannot be.
inline void* openLibrary(const char* soname, const char* name, std::string* error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = std::string(name) + " is not available: " + (why ? why : soname);
    }
    return library;
}

// Fills `slot` with the function `function` of `library`; false, with "<name> (<soname>) lacks
// the function <function>" in `error`, when it has none.
template <typename Function>
bool bindFunction(void* library, const char* name, const char* soname, const char* function, Function& slot,
                  std::string* error) {
    // dlsym gives an object pointer; POSIX makes it the function's address.
    slot = reinterpret_cast<Function>(dlsym(library, function));
    if (slot) return true;
    if (error) *error = std::string(name) + " (" + soname + ") lacks the function " + function;
    return false;
}

}  // namespace platform
