#include "platform/net/URLConnection.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>

#include "platform/net/CurlLibrary.h"

namespace platform {

namespace {

constexpr double kDefaultTimeout = 60.0;
constexpr long kMaximumRedirects = 16;

struct Transfer {
    explicit Transfer(const CurlLibrary& library) : curl(library) {}

    const CurlLibrary& curl;
    CURL* handle = nullptr;
    std::string body;
    bool tooLarge = false;
    std::map<std::string, std::string> headers;
};

std::string_view trimmed(std::string_view s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

void addHeader(std::map<std::string, std::string>& headers, std::string_view name, std::string_view value) {
    auto same = [&](const auto& entry) {
        return entry.first.size() == name.size() && strncasecmp(entry.first.data(), name.data(), name.size()) == 0;
    };
    auto it = std::find_if(headers.begin(), headers.end(), same);
    if (it == headers.end())
        headers.emplace(std::string(name), std::string(value));
    else
        it->second.append(", ").append(value);
}

void reserveForAnnouncedLength(Transfer& t) {
    curl_off_t length = -1;
    if (t.curl.easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        t.body.reserve(std::min<std::size_t>(static_cast<std::size_t>(length), URLConnection::kMaximumBodySize));
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (n > URLConnection::kMaximumBodySize - t.body.size()) {
        t.tooLarge = true;
        return 0;  // anything short of n aborts the transfer
    }
    if (t.body.empty()) reserveForAnnouncedLength(t);
    t.body.append(data, n);
    return n;
}

std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line = trimmed(std::string_view(data, size * count));
    if (line.substr(0, 5) == "HTTP/") {
        t.headers.clear();  // a new response follows (redirect or interim answer)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        addHeader(t.headers, trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return size * count;
}

long timeoutMilliseconds(double seconds) {
    if (!(seconds > 0.0)) seconds = kDefaultTimeout;
    return static_cast<long>(std::ceil(std::min(seconds, 86400.0) * 1000.0));
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList requestHeaders(const CurlLibrary& curl, const URLRequest& request) {
    curl_slist* list = nullptr;
    if (request.cachePolicy() == URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
        list = curl.slist_append(list, "Cache-Control: no-cache");
        list = curl.slist_append(list, "Pragma: no-cache");
    }
    return HeaderList(list, curl.slist_free_all);
}

void configure(CURL* h, const URLRequest& request, Transfer& t, const curl_slist* headers, char* errorBuffer) {
    const auto setopt = t.curl.easy_setopt;
    setopt(h, CURLOPT_URL, request.url().c_str());
    setopt(h, CURLOPT_HTTPGET, 1L);
    setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    setopt(h, CURLOPT_MAXREDIRS, kMaximumRedirects);
    setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: this runs on any thread
    setopt(h, CURLOPT_TIMEOUT_MS, timeoutMilliseconds(request.timeoutInterval()));
    setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(URLConnection::kMaximumBodySize));
    setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    setopt(h, CURLOPT_HTTPHEADER, headers);
    setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    setopt(h, CURLOPT_WRITEDATA, &t);
    setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
    setopt(h, CURLOPT_HEADERDATA, &t);
    setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
}

std::string failureText(CURLcode code, const Transfer& t, const char* errorBuffer) {
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return "response body larger than " + std::to_string(URLConnection::kMaximumBodySize) + " bytes";
    return errorBuffer[0] ? std::string(errorBuffer) : std::string(t.curl.easy_strerror(code));
}

}  // namespace

std::optional<std::string> URLConnection::sendSynchronousRequest(const URLRequest& request, URLResponse* response,
                                                                 std::string* error) {
    if (response) *response = URLResponse();
    if (error) error->clear();

    std::string loadError;
    const CurlLibrary* curl = CurlLibrary::shared(&loadError);
    if (!curl) {
        if (error) *error = loadError;
        return std::nullopt;
    }
    Handle handle(curl->easy_init(), curl->easy_cleanup);
    if (!handle) {
        if (error) *error = "cannot create a transfer";
        return std::nullopt;
    }
    Transfer t(*curl);
    t.handle = handle.get();
    HeaderList headers = requestHeaders(*curl, request);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    configure(handle.get(), request, t, headers.get(), errorBuffer);

    CURLcode code = curl->easy_perform(handle.get());
    long status = 0;
    curl->easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (response) *response = URLResponse(status, std::move(t.headers));
    if (code == CURLE_OK) return std::move(t.body);
    if (error) *error = failureText(code, t, errorBuffer);
    return std::nullopt;
}

}  // namespace platform
