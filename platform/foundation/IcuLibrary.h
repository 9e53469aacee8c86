#pragma once

#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uvernum.h>

#include <string_view>

#include "platform/foundation/OptionalLibrary.h"

// ICU's functions carry its major version in their names: the headers turn ucnv_open into
// ucnv_open_72, and libicui18n.so.72 has that one. The soname follows the headers' version, and
// the symbols' suffix must be the same version.
static_assert(std::string_view(VELMORA_LIBRARY_STRING(U_ICU_VERSION_SUFFIX)) ==
                  "_" VELMORA_LIBRARY_STRING(U_ICU_VERSION_MAJOR_NUM),
              "ICU's symbol suffix is not its major version: the soname would not match the symbols");
static_assert(std::string_view(VELMORA_LIBRARY_STRING(ucnv_open)) ==
                  "ucnv_open" VELMORA_LIBRARY_STRING(U_ICU_VERSION_SUFFIX),
              "ICU's headers do not rename its functions by version (U_DISABLE_RENAMING?)");

// The ICU functions the platform calls, as F(prefix, member): ICU has no library prefix.
#define VELMORA_ICU_FUNCTIONS(F) \
    F(, ucal_close)              \
    F(, ucal_get)                \
    F(, ucal_open)               \
    F(, ucal_setMillis)          \
    F(, ucnv_close)              \
    F(, ucnv_convertEx)          \
    F(, ucnv_open)               \
    F(, ucnv_setToUCallBack)     \
    F(, UCNV_TO_U_CALLBACK_STOP)

namespace platform {

// ICU, opened the first time a charset conversion or a calendar needs it rather than at
// start-up: loading its libraries is a noticeable part of a start, and most runs use neither.
// libicui18n (calendars) is opened; its own dependency libicuuc gives the converters. Used by the
// conversion and calendar functions of platform/foundation (Charset.h, ChineseCalendar.h) only.
class IcuLibrary : public OptionalLibrary<IcuLibrary> {
public:
    static constexpr const char* kName = "ICU";
    static constexpr const char* kSoname = "libicui18n.so." VELMORA_LIBRARY_STRING(U_ICU_VERSION_MAJOR_NUM);

    VELMORA_LIBRARY_FUNCTIONS(VELMORA_ICU_FUNCTIONS)
};

}  // namespace platform
