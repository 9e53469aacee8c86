#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CurlLibrary;

// One libcurl transfer, set up the one way that both HTTP paths share: the request layer's POSTs
// (HttpClient, on a multi handle) and the synchronous download (URLConnection). It collects the
// body up to a cap and the header fields of the last response.
//
// What a transfer may do is restricted, and every restriction is checked: http and https only,
// redirects followed only as the settings allow (and then to http and https only), the body cap,
// the time limit, no signals, no connection kept for reuse. When libcurl refuses any option (one
// built without it, an older release), `create` gives no transfer and names the option: a
// transfer that cannot be restricted never runs.
class CurlTransfer {
public:
    struct Settings {
        std::string url;
        // Sent as a POST with this body (no "Expect: 100-continue" wait) when set; else a GET.
        std::optional<std::string> postBody;
        // Request header lines ("Name: value") besides libcurl's own.
        std::vector<std::string> headerLines;
        // A larger body fails the transfer rather than fill memory.
        std::size_t maximumBodySize = 0;
        // The whole transfer, connecting included; at least 1.
        long timeoutMs = 60000;
        // 0: a 3xx reply is the answer and is not followed. Otherwise up to this many redirects
        // are followed, to http and https only.
        long maximumRedirects = 0;
    };

    struct Result {
        // The whole body arrived, whatever the status; false for no connection, a time-out, a
        // broken or too large body.
        bool complete = false;
        // The last response's status; 0 when no response came.
        long statusCode = 0;
        // Only when complete.
        std::string body;
        // Of the last response (a redirect's or interim answer's are dropped); names as sent,
        // repeated names (compared without regard to case) joined by ", ".
        std::map<std::string, std::string> headerFields;
        // The last Content-Type field's value, "" when none.
        std::string contentType;
        // Why it is not complete; "" when it is.
        std::string error;
    };

    // A transfer ready to run, or null with `error` saying why: no handle could be made, or
    // libcurl refused one of the options.
    static std::unique_ptr<CurlTransfer> create(const CurlLibrary& curl, Settings settings, std::string& error);

    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // For a multi handle to run; the transfer owns it.
    CURL* handle() const { return handle_; }

    // Runs the transfer on the calling thread until it ends.
    Result perform();
    // The outcome of a transfer that ended with `code` (from a multi handle's message). Once.
    Result finish(CURLcode code);

    // For tests: every transfer set up from now on finds `option` refused, as a libcurl without
    // it would refuse it, until this is called with none.
    static void refuseOptionForTesting(std::optional<CURLoption> option);

private:
    CurlTransfer(const CurlLibrary& curl, Settings settings);
    bool configure(std::string& error);
    template <typename Value>
    bool set(CURLoption option, Value value, const char* name, const char* purpose, std::string& error);

    static std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user);

    const CurlLibrary& curl_;
    const Settings settings_;
    CURL* handle_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string body_;
    bool tooLarge_ = false;
    std::map<std::string, std::string> headerFields_;
    std::string contentType_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace platform
