#include "platform/foundation/IcuLibrary.h"

#include <dlfcn.h>

#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/LibraryFunctions.h"

// ICU's functions carry its major version in their names (ucnv_open is ucnv_open_72); the
// headers rename them, so the name a function has in the library is its macro spelled out.
#define VELMORA_ICU_SPELLED(name) #name
#define VELMORA_ICU_SYMBOL(name) VELMORA_ICU_SPELLED(name)
#define VELMORA_ICU_SONAME(stem) "lib" stem ".so." VELMORA_ICU_SYMBOL(U_ICU_VERSION_MAJOR_NUM)

namespace platform {

std::unique_ptr<IcuLibrary> IcuLibrary::load(const char* common, const char* i18n, std::string* error) {
    void* uc = openLibrary(common, "ICU", error);
    if (!uc) return nullptr;
    void* calendar = openLibrary(i18n, "ICU", error);
    if (!calendar) {
        dlclose(uc);
        return nullptr;
    }
    auto t = std::make_unique<IcuLibrary>();
    const bool complete =
        bindFunction(uc, "ICU", common, VELMORA_ICU_SYMBOL(ucnv_open), t->ucnvOpen, error) &&
        bindFunction(uc, "ICU", common, VELMORA_ICU_SYMBOL(ucnv_close), t->ucnvClose, error) &&
        bindFunction(uc, "ICU", common, VELMORA_ICU_SYMBOL(ucnv_setToUCallBack), t->ucnvSetToUCallBack, error) &&
        bindFunction(uc, "ICU", common, VELMORA_ICU_SYMBOL(ucnv_convertEx), t->ucnvConvertEx, error) &&
        bindFunction(uc, "ICU", common, VELMORA_ICU_SYMBOL(UCNV_TO_U_CALLBACK_STOP), t->toUCallbackStop, error) &&
        bindFunction(calendar, "ICU", i18n, VELMORA_ICU_SYMBOL(ucal_open), t->ucalOpen, error) &&
        bindFunction(calendar, "ICU", i18n, VELMORA_ICU_SYMBOL(ucal_setMillis), t->ucalSetMillis, error) &&
        bindFunction(calendar, "ICU", i18n, VELMORA_ICU_SYMBOL(ucal_get), t->ucalGet, error) &&
        bindFunction(calendar, "ICU", i18n, VELMORA_ICU_SYMBOL(ucal_close), t->ucalClose, error);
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
