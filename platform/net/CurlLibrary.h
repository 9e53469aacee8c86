#pragma once

#include <curl/curl.h>

#include "platform/foundation/OptionalLibrary.h"

static_assert(LIBCURL_VERSION_MAJOR == 7 || LIBCURL_VERSION_MAJOR == 8,
              "CurlLibrary opens libcurl.so.4, the soname of libcurl 7 and 8; these headers are another's");
static_assert(LIBCURL_VERSION_NUM >= 0x074400, "curl_multi_wakeup needs libcurl 7.68 or later");

// The libcurl functions the platform calls, as F(prefix, member).
#define VELMORA_CURL_FUNCTIONS(F) \
    F(curl_, easy_cleanup)        \
    F(curl_, easy_escape)         \
    F(curl_, easy_getinfo)        \
    F(curl_, easy_init)           \
    F(curl_, easy_perform)        \
    F(curl_, easy_setopt)         \
    F(curl_, easy_strerror)       \
    F(curl_, free)                \
    F(curl_, global_init)         \
    F(curl_, multi_add_handle)    \
    F(curl_, multi_info_read)     \
    F(curl_, multi_init)          \
    F(curl_, multi_perform)       \
    F(curl_, multi_poll)          \
    F(curl_, multi_remove_handle) \
    F(curl_, multi_setopt)        \
    F(curl_, multi_wakeup)        \
    F(curl_, slist_append)        \
    F(curl_, slist_free_all)

namespace platform {

// libcurl, opened the first time a transfer needs it: a process that never goes on the network
// does not pay for loading libcurl and everything it depends on.
class CurlLibrary : public OptionalLibrary<CurlLibrary> {
public:
    static constexpr const char* kName = "libcurl";
    static constexpr const char* kSoname = "libcurl.so.4";

    VELMORA_LIBRARY_FUNCTIONS(VELMORA_CURL_FUNCTIONS)

    // Run once, when the shared table is made.
    bool initialise() const { return global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }
};

}  // namespace platform
