#include "platform/net/HttpRequest.h"

#include <atomic>
#include <cmath>
#include <future>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CharsetDecoder.h"
#include "platform/net/HttpReplyCache.h"

namespace platform {

namespace {

// The console line of a reply longer than this is written off the main thread, while the reply
// is parsed.
constexpr std::size_t kConsoleLineWrittenInBackground = std::size_t(64) * 1024;

std::atomic<long> gParses{0};
std::atomic<long> gParsesOnMainThread{0};

bool isJsonContentType(const std::string& contentType) {
    const std::string type = CharsetDecoder::mediaType(contentType);
    return type == "application/json" || type == "text/json" || type == "text/javascript";
}

// Only an object or an array counts as a parsed reply; none otherwise.
Value parsed(const std::string& text) {
    ++gParses;
    if (RunLoop::isMainThread()) ++gParsesOnMainThread;
    Value v = Value::fromJson(text);
    return v.isMap() || v.isArray() ? std::move(v) : Value();
}

std::shared_ptr<const Value> parsedReply(const std::string& text) {
    Value v = parsed(text);
    return v.isNone() ? nullptr : std::make_shared<const Value>(std::move(v));
}

const Value& none() {
    static const Value* value = new Value();
    return *value;
}

// The console line of a finished transfer. Built here rather than by NSLog's format(), which
// would copy a reply of megabytes several times; the same text: each "%@" stops at a NUL byte,
// as "%s" does, and a missing text reads "(null)".
std::string outcomeLine(bool succeeded, std::string_view name, long status, std::string_view path,
                        const std::optional<std::string>& text) {
    auto upToNul = [](std::string_view s) { return s.substr(0, s.find('\0')); };
    const std::string_view reply = upToNul(text ? std::string_view(*text) : std::string_view("(null)"));
    std::string line;
    line.reserve(reply.size() + name.size() + path.size() + 48);
    line += succeeded ? "成功: " : "失败: ";
    line += upToNul(name);
    if (!succeeded) line += " code:" + std::to_string(status);
    line += "  地址:";
    line += upToNul(path);
    line += "  结果:";
    line += reply;
    return line;
}

// Where replies are decoded, parsed and mapped, and stored replies read: one thread for every
// request, so what it hands to the main thread arrives in the order it came in.
DispatchQueue& replyQueue() {
    static auto* queue = new DispatchQueue("velmora-replies");  // lives as long as the process
    return *queue;
}

}  // namespace

std::shared_ptr<const std::optional<std::string>> HttpRequest::noText() {
    static const auto* missing =
        new std::shared_ptr<const std::optional<std::string>>(std::make_shared<const std::optional<std::string>>());
    return *missing;
}

HttpRequest::ParseCounts HttpRequest::parseCountsForTesting() { return {gParses.load(), gParsesOnMainThread.load()}; }

std::string HttpRequest::keyWith(bool stamped) const {
    const std::set<std::string> left = stamped ? std::set<std::string>() : argumentsStampedWithTheMoment();
    ValueMap arguments;
    for (const auto& [k, v] : this->arguments())
        if (!left.count(k)) arguments.emplace(k, Value(v));
    ValueMap key{{"method", Value("POST")},
                 {"baseUrl", Value(HttpClient::shared().baseUrl())},
                 {"path", Value(path())},
                 {"arguments", Value(std::move(arguments))},
                 {"version", Value(Bundle::main().infoString("CFBundleShortVersionString"))}};
    return Value(std::move(key)).toJson();
}

std::string HttpRequest::cacheKey() const { return keyWith(true); }

std::string HttpRequest::cacheSlot() const { return keyWith(false); }

const Value& HttpRequest::responseJson() const {
    if (storedText_) {
        storedJson_ = parsedReply(*storedText_);
        storedText_.reset();
        if (!storedJson_) storedJson_ = std::make_shared<const Value>();
    }
    if (storedJson_) return *storedJson_;
    return jsonContentType_ && json_ ? *json_ : none();
}

const Value& HttpRequest::replyJson() const { return json_ ? *json_ : none(); }

Value HttpRequest::storedJson() const {
    if (cacheLifetime() <= 0) return {};
    auto stored = HttpReplyCache::loadText(cacheSlot());
    if (!stored) return {};
    return parsed(*stored->text);
}

void HttpRequest::loadStored(ModelMaker maker, std::function<void(std::shared_ptr<void>)> done) const {
    if (cacheLifetime() <= 0) {
        DispatchQueue::main().async([done = std::move(done)] { done(nullptr); });
        return;
    }
    replyQueue().async([slot = cacheSlot(), maker = std::move(maker), done = std::move(done)]() mutable {
        std::shared_ptr<void> made;
        Value reply;
        if (auto stored = HttpReplyCache::loadText(slot)) reply = parsed(*stored->text);
        if (!reply.isNone()) made = maker(reply);
        DispatchQueue::main().async(
            [made = std::move(made), done = std::move(done)]() mutable { done(std::move(made)); });
        // What is left of the parsed reply goes here, off the main thread, after the hand-over.
    });
}

void HttpRequest::start(Callback success, Callback failure) {
    if (answerFromCache(success)) return;
    const std::string url = HttpClient::shared().baseUrl() + path();
    HttpClient::shared().post(
        url, HttpClient::formEncode(arguments()),
        [self = shared_from_this(), success = std::move(success), failure = std::move(failure)](
            HttpReply reply) mutable { self->finish(std::move(reply), std::move(success), std::move(failure)); });
}

bool HttpRequest::answerFromCache(const Callback& success) {
    if (cacheLifetime() <= 0) return false;
    const std::string slot = cacheSlot();
    const std::string key = cacheKey();
    // The header first: as a rule the slot holds a reply under another stamp, and no more is read.
    auto header = HttpReplyCache::loadHeader(slot);
    if (!header || header->key != key) return false;
    // Age in whole seconds; a stamp from the future (the clock was set back) is not trusted.
    const double age = std::floor(dateNow() - header->savedAt);
    if (age < 0 || age > static_cast<double>(cacheLifetime())) return false;
    auto stored = HttpReplyCache::loadText(slot);
    if (!stored || stored->key != key || stored->savedAt != header->savedAt) return false;
    // Parsed only when asked for: the callers of this system read no reply from a cache answer.
    storedText_ = std::move(stored->text);
    if (success) success(shared_from_this());
    return true;
}

void HttpRequest::finish(HttpReply reply, Callback success, Callback failure) {
    // What the background thread needs of the request is taken here, on the main thread.
    const bool succeeded = reply.complete && reply.statusCode >= 200 && reply.statusCode <= 299;
    const bool cached = succeeded && cacheLifetime() > 0;
    struct Job {
        std::string name, path, slot, key;
        double savedAt = 0;
        ModelMaker maker;
    } job{name(), path(), cached ? cacheSlot() : "", cached ? cacheKey() : "", dateNow(), modelMaker_};

    replyQueue().async([self = shared_from_this(), reply = std::move(reply), job = std::move(job), succeeded, cached,
                        success = std::move(success), failure = std::move(failure)]() mutable {
        std::optional<std::string> decoded;
        if (reply.complete) decoded = CharsetDecoder::decode(std::move(reply.body), reply.contentType);
        reply.body = std::string();
        auto text = std::make_shared<const std::optional<std::string>>(std::move(decoded));
        // A large reply's console line is made and written beside the parse, which takes about
        // as long; the line is still written before the callback.
        std::future<void> largeLine;
        if (*text && (*text)->size() > kConsoleLineWrittenInBackground)
            largeLine = std::async(std::launch::async, [&job, &text, succeeded, status = reply.statusCode] {
                DebugConsole::log(outcomeLine(succeeded, job.name, status, job.path, *text));
            });
        const bool jsonContentType = isJsonContentType(reply.contentType);
        Value parsedText = *text ? parsed(**text) : Value();
        const bool isJson = !parsedText.isNone();
        std::shared_ptr<const Value> json;
        std::shared_ptr<void> model;
        if (isJson && job.maker)
            model = job.maker(parsedText);  // takes the texts; the rest goes after the hand-over
        else if (isJson)
            json = std::make_shared<const Value>(std::move(parsedText));

        if (cached && jsonContentType && isJson)
            HttpReplyCache::storeInBackground(std::move(job.slot), std::move(job.key),
                                              std::shared_ptr<const std::string>(text, &**text), job.savedAt);
        // Any other line is made here and written on the main thread in the same turn as the
        // callback, just before it.
        std::string line;
        if (largeLine.valid())
            largeLine.wait();
        else
            line = outcomeLine(succeeded, job.name, reply.statusCode, job.path, *text);

        DispatchQueue::main().async([self = std::move(self), text = std::move(text), json = std::move(json),
                                     model = std::move(model), jsonContentType, isJson, status = reply.statusCode,
                                     succeeded, line = std::move(line), success = std::move(success),
                                     failure = std::move(failure)]() mutable {
            if (!line.empty()) DebugConsole::log(line);
            line = std::string();
            self->statusCode_ = status;
            self->text_ = std::move(text);
            self->json_ = std::move(json);
            self->jsonContentType_ = jsonContentType;
            self->replyIsJson_ = isJson;
            self->model_ = std::move(model);
            Callback callback = succeeded ? std::move(success) : std::move(failure);
            success = nullptr;
            failure = nullptr;
            if (callback) callback(self);
            callback = nullptr;
            // Held by nobody else, the request goes now; a large parsed reply is let go off the
            // main thread.
            if (self.use_count() == 1 && (self->json_ || self->model_))
                DispatchQueue::global().async(
                    [json = std::move(self->json_), model = std::move(self->model_)]() mutable {
                        json.reset();
                        model.reset();
                    });
        });
    });
}

}  // namespace platform
