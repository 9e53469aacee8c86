#include "platform/foundation/IcuLibrary.h"

#include <dlfcn.h>

#include "platform/foundation/DebugConsole.h"

// ICU's functions carry its major version in their names (ucnv_open is ucnv_open_72); the
// headers rename them, so the name a function has in the library is its macro spelled out.
#define VELMORA_ICU_SPELLED(name) #name
#define VELMORA_ICU_SYMBOL(name) VELMORA_ICU_SPELLED(name)
#define VELMORA_ICU_SONAME(stem) "lib" stem ".so." VELMORA_ICU_SYMBOL(U_ICU_VERSION_MAJOR_NUM)

namespace platform {

namespace {

// Fills `slot` from `library`; false (and `error` set) when the function is missing.
template <typename Function>
bool bind(void* library, const char* soname, const char* name, Function& slot, std::string* error) {
    // dlsym gives an object pointer; POSIX makes it the function's address.
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (slot) return true;
    if (error) *error = std::string("ICU (") + soname + ") lacks the function " + name;
    return false;
}

void* open(const char* soname, std::string* error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = std::string("ICU is not available: ") + (why ? why : soname);
    }
    return library;
}

}  // namespace

std::unique_ptr<IcuLibrary> IcuLibrary::load(const char* common, const char* i18n, std::string* error) {
    void* uc = open(common, error);
    if (!uc) return nullptr;
    void* calendar = open(i18n, error);
    if (!calendar) {
        dlclose(uc);
        return nullptr;
    }
    auto t = std::make_unique<IcuLibrary>();
    const bool complete =
        bind(uc, common, VELMORA_ICU_SYMBOL(ucnv_open), t->ucnvOpen, error) &&
        bind(uc, common, VELMORA_ICU_SYMBOL(ucnv_close), t->ucnvClose, error) &&
        bind(uc, common, VELMORA_ICU_SYMBOL(ucnv_setToUCallBack), t->ucnvSetToUCallBack, error) &&
        bind(uc, common, VELMORA_ICU_SYMBOL(ucnv_convertEx), t->ucnvConvertEx, error) &&
        bind(uc, common, VELMORA_ICU_SYMBOL(UCNV_TO_U_CALLBACK_STOP), t->toUCallbackStop, error) &&
        bind(calendar, i18n, VELMORA_ICU_SYMBOL(ucal_open), t->ucalOpen, error) &&
        bind(calendar, i18n, VELMORA_ICU_SYMBOL(ucal_setMillis), t->ucalSetMillis, error) &&
        bind(calendar, i18n, VELMORA_ICU_SYMBOL(ucal_get), t->ucalGet, error) &&
        bind(calendar, i18n, VELMORA_ICU_SYMBOL(ucal_close), t->ucalClose, error);
    if (complete) return t;
    dlclose(calendar);
    dlclose(uc);
    return nullptr;
}

const IcuLibrary* IcuLibrary::shared(std::string* error) {
    static std::string loadError;
    // Never destroyed or closed: converters may be in use on other threads while the process ends.
    static const IcuLibrary* const table = [] {
        auto loaded = load(VELMORA_ICU_SONAME("icuuc"), VELMORA_ICU_SONAME("icui18n"), &loadError);
        if (!loaded) DebugConsole::log(loadError);
        return loaded.release();
    }();
    if (!table && error) *error = loadError;
    return table;
}

std::unique_ptr<IcuLibrary> IcuLibrary::loadForTesting(const char* common, const char* i18n, std::string* error) {
    return load(common, i18n, error);
}

}  // namespace platform
