#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"

namespace platform {

// One call of the request layer: a path under the process-wide base URL, form arguments sent
// as a POST, and an optional cache lifetime for its parsed reply. Subclasses answer the
// questions; requests live in std::shared_ptr and are created and started on the main thread.
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    using Callback = std::function<void(const std::shared_ptr<HttpRequest>&)>;
    using Arguments = std::map<std::string, std::string>;

    virtual ~HttpRequest() = default;

    // The class name the console lines show.
    virtual std::string name() const = 0;
    // Relative to the base URL; the URL is the base URL's text followed by this.
    virtual std::string path() const = 0;
    virtual Arguments arguments() const = 0;
    // Seconds a stored parsed reply may serve instead of a transfer; 0 stores nothing.
    virtual long cacheLifetime() const { return 0; }

    // Sends the request (or answers from the cache before returning). Exactly one callback runs,
    // once, on the main thread; the layer holds the request until then and lets both go after.
    void start(Callback success, Callback failure);

    // The reply body decoded in its declared character set (UTF-8 when none); none when no
    // body came, it could not be decoded, or the reply came from the cache.
    const std::optional<std::string>& responseText() const { return responseText_; }
    // The body parsed as JSON, for the JSON content types only; none otherwise.
    const Value& responseJson() const { return responseJson_; }
    // The HTTP status; 0 when no reply came.
    long statusCode() const { return statusCode_; }

    // The stored parsed reply under this request's cache key, whatever its age; none when
    // there is none or the request has no cache lifetime.
    Value storedJson() const;

    // The cache key: method, base URL, path, every argument and the application's version.
    std::string cacheKey() const;

private:
    bool answerFromCache(const Callback& success);
    void finish(HttpReply reply, Callback success, Callback failure);
    void logOutcome(bool succeeded) const;

    std::optional<std::string> responseText_;
    Value responseJson_;
    long statusCode_ = 0;
};

}  // namespace platform
