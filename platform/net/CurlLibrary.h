#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform {

// libcurl's functions, looked up the first time a transfer needs them: a process that never
// goes on the network does not pay for loading libcurl and everything it depends on.
class CurlLibrary {
public:
    static constexpr const char* kSoname = "libcurl.so.4";

    // The process's table, loaded and curl_global_init'ed once; null when libcurl or one of its
    // functions is missing, and `error` (if given) then names what is missing.
    static const CurlLibrary* shared(std::string* error = nullptr);

    // Loads a separate table from `soname` and returns why it failed, or "" when it loaded.
    static std::string loadErrorForTesting(const char* soname);

    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_escape) easy_escape = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

private:
    static std::unique_ptr<CurlLibrary> load(const char* soname, std::string& error);
};

}  // namespace platform
