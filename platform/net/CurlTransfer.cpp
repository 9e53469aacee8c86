/*
 * Wraps one libcurl easy handle for a GET or POST. create makes the handle, and configure sets
 * every option, stopping at the first one libcurl refuses. During the transfer, libcurl calls
 * collectBody and collectHeader, which fill body_, headerFields_ and contentType_ on the object
 * passed as user data. finish turns libcurl's result code and these fields into a Result. perform
 * runs the transfer to the end on the calling thread, while a multi-handle driver calls finish
 * itself.
 */
#include "platform/net/CurlTransfer.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/foundation/Text.h"
#include "platform/net/CurlLibrary.h"

namespace platform {

namespace {

constexpr long kNoRefusedOption = -1;
// When this holds an option's value, set() reports that option as refused without asking libcurl;
// kNoRefusedOption turns this off.
std::atomic<long> refusedOption{kNoRefusedOption};

constexpr std::string_view kHeaderBlanks = " \t\r\n";

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Names are matched without regard to case, and a repeat is joined to the first with ", " under
// the first spelling: "Vary: a" then "vary: b" give {"Vary", "a, b"}.
void addField(std::map<std::string, std::string>& fields, std::string_view name, std::string_view value) {
    auto it =
        std::find_if(fields.begin(), fields.end(), [&](const auto& entry) { return sameName(entry.first, name); });
    if (it == fields.end())
        fields.emplace(std::string(name), std::string(value));
    else
        it->second.append(", ").append(value);
}

}  // namespace

CurlTransfer::CurlTransfer(const CurlLibrary& curl, Settings settings) : curl_(curl), settings_(std::move(settings)) {}

CurlTransfer::~CurlTransfer() {
    if (handle_) curl_.easy_cleanup(handle_);
    curl_.slist_free_all(headerList_);
}

std::unique_ptr<CurlTransfer> CurlTransfer::create(const CurlLibrary& curl, Settings settings, std::string& error) {
    error.clear();
    // On any failure below, the unique_ptr destroys the half-made transfer, and its destructor
    // frees the handle.
    std::unique_ptr<CurlTransfer> transfer(new CurlTransfer(curl, std::move(settings)));
    transfer->handle_ = curl.easy_init();
    if (!transfer->handle_) {
        error = "libcurl cannot make a transfer";
        return nullptr;
    }
    if (!transfer->configure(error)) return nullptr;
    return transfer;
}

void CurlTransfer::refuseOptionForTesting(std::optional<CURLoption> option) {
    refusedOption = option ? static_cast<long>(*option) : kNoRefusedOption;
}

template <typename Value>
bool CurlTransfer::set(CURLoption option, Value value, const char* name, const char* purpose, std::string& error) {
    const CURLcode code = static_cast<long>(option) == refusedOption.load() ? CURLE_UNKNOWN_OPTION
                                                                            : curl_.easy_setopt(handle_, option, value);
    if (code == CURLE_OK) return true;
    // For example: "libcurl cannot take the URL (CURLOPT_URL: <libcurl's text>); the transfer was
    // not started".
    error = std::string("libcurl cannot ") + purpose + " (" + name + ": " + curl_.easy_strerror(code) +
            "); the transfer was not started";
    return false;
}

// Every option is set through `set`, which stops at the first one that libcurl refuses.
#define VELMORA_SET(option, value, purpose) set((option), (value), #option, (purpose), error)

bool CurlTransfer::configure(std::string& error) {
    const bool follow = settings_.maximumRedirects > 0;
    // The size limit is unsigned but libcurl's is signed, so a limit above the largest curl_off_t
    // is clamped to it.
    const auto cap = static_cast<curl_off_t>(
        std::min<std::uint64_t>(settings_.maximumBodySize, std::numeric_limits<curl_off_t>::max()));
    // 0 would mean no limit at all to libcurl.
    const long timeoutMs = std::max(settings_.timeoutMs, 1L);

    // What the transfer may do.
    bool ok = VELMORA_SET(CURLOPT_PROTOCOLS_STR, "http,https", "limit the transfer to http and https") &&
              VELMORA_SET(CURLOPT_REDIR_PROTOCOLS_STR, "http,https", "limit redirects to http and https") &&
              VELMORA_SET(CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L,
                          follow ? "follow redirects" : "keep from following redirects") &&
              VELMORA_SET(CURLOPT_MAXREDIRS, follow ? settings_.maximumRedirects : 0L, "limit the redirects") &&
              VELMORA_SET(CURLOPT_MAXFILESIZE_LARGE, cap, "cap the body size") &&
              VELMORA_SET(CURLOPT_TIMEOUT_MS, timeoutMs, "limit the transfer's time") &&
              VELMORA_SET(CURLOPT_NOSIGNAL, 1L, "run without signals") &&
              VELMORA_SET(CURLOPT_FORBID_REUSE, 1L, "close the connection when the transfer ends");
    // Where the reply goes: the body collector enforces the cap too, for bodies without a length.
    ok = ok && VELMORA_SET(CURLOPT_WRITEFUNCTION, &CurlTransfer::collectBody, "collect the body") &&
         VELMORA_SET(CURLOPT_WRITEDATA, this, "collect the body") &&
         VELMORA_SET(CURLOPT_HEADERFUNCTION, &CurlTransfer::collectHeader, "collect the header fields") &&
         VELMORA_SET(CURLOPT_HEADERDATA, this, "collect the header fields") &&
         VELMORA_SET(CURLOPT_ERRORBUFFER, errorBuffer_, "keep the error text") &&
         VELMORA_SET(CURLOPT_ACCEPT_ENCODING, "", "accept compressed replies");
    // The request.
    ok = ok && VELMORA_SET(CURLOPT_URL, settings_.url.c_str(), "take the URL");
    if (ok && settings_.postBody) {
        const std::string& body = *settings_.postBody;
        // CURLOPT_POSTFIELDS does not copy the body, so it is read from settings_, which lives as
        // long as the handle.
        ok = VELMORA_SET(CURLOPT_POST, 1L, "send a POST") &&
             VELMORA_SET(CURLOPT_POSTFIELDS, body.c_str(), "send the request body") &&
             VELMORA_SET(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()), "send the request body");
    } else if (ok) {
        ok = VELMORA_SET(CURLOPT_HTTPGET, 1L, "send a GET");
    }
    if (!ok) return false;

    std::vector<std::string> lines = settings_.headerLines;
    // libcurl's own default would wait for "100 Continue" before sending larger bodies.
    if (settings_.postBody) lines.emplace_back("Expect:");
    for (const auto& line : lines) {
        curl_slist* longer = curl_.slist_append(headerList_, line.c_str());
        if (!longer) {
            error = "libcurl cannot add the header field \"" + line + "\"; the transfer was not started";
            return false;
        }
        headerList_ = longer;
    }
    // With no header lines, CURLOPT_HTTPHEADER is left unset.
    return !headerList_ || VELMORA_SET(CURLOPT_HTTPHEADER, headerList_, "send the header fields");
}

#undef VELMORA_SET

std::size_t CurlTransfer::collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<CurlTransfer*>(user);
    const std::size_t n = size * count;
    // body_ never grows past the limit, so the subtraction cannot wrap: with a limit of 10, 8
    // bytes held and a 4-byte chunk, 4 > 2 marks the body too large.
    if (n > t.settings_.maximumBodySize - t.body_.size()) {
        t.tooLarge_ = true;
        return 0;  // anything short of n aborts the transfer
    }
    // The announced length is read only on the first chunk, and the reservation never exceeds the
    // limit.
    if (t.body_.empty()) {
        // One allocation for a body whose length was announced.
        curl_off_t length = -1;
        if (t.curl_.easy_getinfo(t.handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            t.body_.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(length), t.settings_.maximumBodySize));
    }
    t.body_.append(data, n);
    return n;
}

std::size_t CurlTransfer::collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<CurlTransfer*>(user);
    // libcurl hands over one header line per call, ending in CRLF, which the trim removes.
    const std::string_view line = trimmed(std::string_view(data, size * count), kHeaderBlanks);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response follows (a redirect's or an interim answer's came before).
        t.headerFields_.clear();
        t.contentType_.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        const std::string_view name = trimmed(line.substr(0, colon), kHeaderBlanks);
        const std::string_view value = trimmed(line.substr(colon + 1), kHeaderBlanks);
        addField(t.headerFields_, name, value);
        // Content-Type keeps the last value seen, while headerFields_ joins repeats.
        if (sameName(name, "content-type")) t.contentType_ = std::string(value);
    }
    // The full size is returned every time, so header lines never abort the transfer.
    return size * count;
}

CurlTransfer::Result CurlTransfer::perform() { return finish(curl_.easy_perform(handle_)); }

CurlTransfer::Result CurlTransfer::finish(CURLcode code) {
    Result result;
    // A status code that libcurl cannot report becomes 0.
    if (curl_.easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &result.statusCode) != CURLE_OK) result.statusCode = 0;
    result.headerFields = std::move(headerFields_);
    result.contentType = std::move(contentType_);
    // Header fields and the content type are handed over whatever the outcome; the body is handed
    // over only when the transfer succeeded within the limit.
    if (code == CURLE_OK && !tooLarge_) {
        result.complete = true;
        result.body = std::move(body_);
    } else if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "response body larger than " + std::to_string(settings_.maximumBodySize) + " bytes";
    } else {
        // errorBuffer_ holds libcurl's more specific text when libcurl wrote one; otherwise the
        // generic text for the code is used.
        result.error = errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_.easy_strerror(code));
    }
    // Leaves body_ empty rather than in a moved-from state.
    body_.clear();
    return result;
}

}  // namespace platform
