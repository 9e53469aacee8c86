#include "platform/net/HttpRequest.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/net/CharsetDecoder.h"
#include "platform/net/HttpReplyCache.h"

namespace platform {

namespace {

bool isJsonContentType(const std::string& contentType) {
    const std::string type = CharsetDecoder::mediaType(contentType);
    return type == "application/json" || type == "text/json" || type == "text/javascript";
}

// Only an object or an array counts as a parsed reply.
Value parsedReply(const std::optional<std::string>& text) {
    if (!text) return {};
    Value v = Value::fromJson(*text);
    return v.isMap() || v.isArray() ? v : Value();
}

}  // namespace

std::string HttpRequest::cacheKey() const {
    ValueMap arguments;
    for (const auto& [k, v] : this->arguments()) arguments.emplace(k, Value(v));
    ValueMap key{{"method", Value("POST")},
                 {"baseUrl", Value(HttpClient::shared().baseUrl())},
                 {"path", Value(path())},
                 {"arguments", Value(std::move(arguments))},
                 {"version", Value(Bundle::main().infoString("CFBundleShortVersionString"))}};
    return Value(std::move(key)).toJson();
}

Value HttpRequest::storedJson() const {
    if (cacheLifetime() <= 0) return {};
    auto entry = HttpReplyCache::load(cacheKey());
    return entry ? entry->reply : Value();
}

void HttpRequest::start(Callback success, Callback failure) {
    if (answerFromCache(success)) return;
    const std::string url = HttpClient::shared().baseUrl() + path();
    HttpClient::shared().post(
        url, HttpClient::formEncode(arguments()),
        [self = shared_from_this(), success = std::move(success), failure = std::move(failure)](
            const HttpReply& reply) mutable { self->finish(reply, std::move(success), std::move(failure)); });
}

bool HttpRequest::answerFromCache(const Callback& success) {
    if (cacheLifetime() <= 0) return false;
    auto entry = HttpReplyCache::load(cacheKey());
    if (!entry) return false;
    // Age in whole seconds; a stamp from the future (the clock was set back) is not trusted.
    const double age = std::floor(dateNow() - entry->savedAt);
    if (age < 0 || age > static_cast<double>(cacheLifetime())) return false;
    responseJson_ = std::move(entry->reply);
    if (success) success(shared_from_this());
    return true;
}

void HttpRequest::finish(const HttpReply& reply, Callback success, Callback failure) {
    statusCode_ = reply.statusCode;
    if (reply.complete) responseText_ = CharsetDecoder::decode(reply.body, reply.contentType);
    if (isJsonContentType(reply.contentType)) responseJson_ = parsedReply(responseText_);

    const bool succeeded = reply.complete && statusCode_ >= 200 && statusCode_ <= 299;
    if (succeeded && cacheLifetime() > 0 && !responseJson_.isNone())
        HttpReplyCache::store(cacheKey(), responseJson_, dateNow());
    logOutcome(succeeded);

    Callback callback = succeeded ? std::move(success) : std::move(failure);
    success = nullptr;
    failure = nullptr;
    if (callback) callback(shared_from_this());
}

void HttpRequest::logOutcome(bool succeeded) const {
    if (succeeded)
        NSLog("成功: %@  地址:%@  结果:%@", name(), path(), responseText_);
    else
        NSLog("失败: %@ code:%ld  地址:%@  结果:%@", name(), statusCode_, path(), responseText_);
}

}  // namespace platform
