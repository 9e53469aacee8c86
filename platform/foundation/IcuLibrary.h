#pragma once

#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <string>

namespace platform {

// ICU, opened the first time a charset conversion or a calendar needs it rather than at
// start-up: loading its libraries is a noticeable part of a start, and most runs use neither.
// Its functions are called through this table; the ICU headers still give the types.
class IcuLibrary {
public:
    // The process's ICU, loaded once on first use (thread-safe) and never closed. Null, with the
    // reason naming the library or the missing function in `error`, when it cannot be loaded;
    // later calls give the same answer.
    static const IcuLibrary* shared(std::string* error = nullptr);
    // Loads from other library names, apart from the shared one.
    static std::unique_ptr<IcuLibrary> loadForTesting(const char* common, const char* i18n, std::string* error);

    decltype(&::ucnv_open) ucnvOpen = nullptr;
    decltype(&::ucnv_close) ucnvClose = nullptr;
    decltype(&::ucnv_setToUCallBack) ucnvSetToUCallBack = nullptr;
    decltype(&::ucnv_convertEx) ucnvConvertEx = nullptr;
    // The "stop at the first invalid sequence" callback, for ucnvSetToUCallBack.
    decltype(&::UCNV_TO_U_CALLBACK_STOP) toUCallbackStop = nullptr;
    decltype(&::ucal_open) ucalOpen = nullptr;
    decltype(&::ucal_setMillis) ucalSetMillis = nullptr;
    decltype(&::ucal_get) ucalGet = nullptr;
    decltype(&::ucal_close) ucalClose = nullptr;

private:
    static std::unique_ptr<IcuLibrary> load(const char* common, const char* i18n, std::string* error);
};

}  // namespace platform
