#include "platform/net/HttpRequest.h"

#include <atomic>
#include <cmath>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Check.h"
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

// Where requests are made ready to send: apart from the replies, so a long parse holds up no
// request behind it.
DispatchQueue& requestQueue() {
    static auto* queue = new DispatchQueue("velmora-requests");
    return *queue;
}

// Where a large reply's console line is written beside its parse, and every reply passes on its
// way to the main thread, so none overtakes a line before it.
DispatchQueue& consoleQueue() {
    static auto* queue = new DispatchQueue("velmora-reply-log");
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
    VELMORA_CHECK(RunLoop::isMainThread());  // parses a cache answer once, into the request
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
    VELMORA_CHECK(RunLoop::isMainThread());
    if (cacheLifetime() <= 0) {
        DispatchQueue::main().async([done = std::move(done)] { done(nullptr); });
        return;
    }
    // The slot is made there too: it comes from the arguments, which may take a digest.
    replyQueue().async([self = shared_from_this(), maker = std::move(maker), done = std::move(done)]() mutable {
        std::shared_ptr<void> made;
        Value reply;
        if (auto stored = HttpReplyCache::loadText(self->cacheSlot())) reply = parsed(*stored->text);
        if (!reply.isNone()) made = maker(reply);
        DispatchQueue::main().async(
            [made = std::move(made), done = std::move(done)]() mutable { done(std::move(made)); });
        // What is left of the parsed reply goes here, off the main thread, after the hand-over.
    });
}

void HttpRequest::waitUntilPrepared() { requestQueue().waitUntilIdle(); }

void HttpRequest::start(Callback success, Callback failure) {
    VELMORA_CHECK(RunLoop::isMainThread());
    requestQueue().async([self = shared_from_this(), now = dateNow(), success = std::move(success),
                          failure = std::move(failure)]() mutable {
        Prepared prepared = self->prepare(now);
        DispatchQueue::main().async([self = std::move(self), prepared = std::move(prepared),
                                     success = std::move(success), failure = std::move(failure)]() mutable {
            self->send(std::move(prepared), std::move(success), std::move(failure));
        });
    });
}

HttpRequest::Prepared HttpRequest::prepare(double now) const {
    Prepared prepared;
    if (cacheLifetime() > 0) {
        prepared.slot = cacheSlot();
        prepared.key = cacheKey();
        prepared.storedText = freshStoredText(prepared.slot, prepared.key, now);
        if (prepared.storedText) return prepared;
    }
    prepared.url = HttpClient::shared().baseUrl() + path();
    prepared.formBody = HttpClient::formEncode(arguments());
    return prepared;
}

std::shared_ptr<const std::string> HttpRequest::freshStoredText(const std::string& slot, const std::string& key,
                                                                double now) const {
    // The header first: as a rule the slot holds a reply under another stamp, and no more is read.
    auto header = HttpReplyCache::loadHeader(slot);
    if (!header || header->key != key) return nullptr;
    // Age in whole seconds; a stamp from the future (the clock was set back) is not trusted.
    const double age = std::floor(now - header->savedAt);
    if (age < 0 || age > static_cast<double>(cacheLifetime())) return nullptr;
    auto stored = HttpReplyCache::loadText(slot);
    if (!stored || stored->key != key || stored->savedAt != header->savedAt) return nullptr;
    return stored->text;
}

void HttpRequest::send(Prepared prepared, Callback success, Callback failure) {
    if (prepared.storedText) {
        // Parsed only when asked for: the callers of this system read no reply from a cache answer.
        storedText_ = std::move(prepared.storedText);
        if (success) success(shared_from_this());
        return;
    }
    const std::string url = std::move(prepared.url);
    std::string formBody = std::move(prepared.formBody);
    HttpClient::shared().post(url, std::move(formBody),
                              [self = shared_from_this(), prepared = std::move(prepared), success = std::move(success),
                               failure = std::move(failure)](HttpReply reply) mutable {
                                  self->finish(std::move(reply), prepared, std::move(success), std::move(failure));
                              });
}

std::optional<std::string> HttpRequest::decodedText(HttpReply reply) {
    if (!reply.complete) return std::nullopt;
    return CharsetDecoder::decode(std::move(reply.body), reply.contentType);
}

HttpRequest::ParsedReply HttpRequest::parseReply(const std::optional<std::string>& text, const std::string& contentType,
                                                 const ModelMaker& maker) {
    ParsedReply reply;
    reply.jsonContentType = isJsonContentType(contentType);
    Value value = text ? parsed(*text) : Value();
    reply.isJson = !value.isNone();
    if (reply.isJson && maker) {
        reply.model = maker(value);  // takes the texts
        reply.leftover = std::move(value);
    } else if (reply.isJson) {
        reply.json = std::make_shared<const Value>(std::move(value));
    }
    return reply;
}

struct HttpRequest::Outcome {
    long statusCode = 0;
    bool succeeded = false;
    std::shared_ptr<const std::optional<std::string>> text;
    ParsedReply parsed;
    // Written on the main thread just before the callback; empty when written already.
    std::string line;
};

void HttpRequest::finish(HttpReply reply, const Prepared& prepared, Callback success, Callback failure) {
    // What the queues need of the request is taken here, on the main thread.
    const bool succeeded = reply.complete && reply.statusCode >= 200 && reply.statusCode <= 299;
    const bool cached = succeeded && cacheLifetime() > 0;
    struct Job {
        std::string name, path, slot, key;
        double savedAt = 0;
        ModelMaker maker;
    } job{name(), path(), cached ? prepared.slot : "", cached ? prepared.key : "", dateNow(), modelMaker_};

    replyQueue().async([self = shared_from_this(), reply = std::move(reply), job = std::move(job), succeeded, cached,
                        success = std::move(success), failure = std::move(failure)]() mutable {
        Outcome outcome{reply.statusCode, succeeded, nullptr, {}, {}};
        const std::string contentType = reply.contentType;
        outcome.text = std::make_shared<const std::optional<std::string>>(decodedText(std::move(reply)));
        const auto& text = *outcome.text;
        // A large reply's console line is made and written beside the parse, which takes about
        // as long; any other line is made here and written on the main thread.
        if (text && text->size() > kConsoleLineWrittenInBackground)
            consoleQueue().async(
                [text = outcome.text, name = job.name, path = job.path, succeeded, status = outcome.statusCode] {
                    DebugConsole::log(outcomeLine(succeeded, name, status, path, *text));
                });
        else
            outcome.line = outcomeLine(succeeded, job.name, outcome.statusCode, job.path, text);
        outcome.parsed = parseReply(text, contentType, job.maker);
        if (cached && outcome.parsed.jsonContentType && outcome.parsed.isJson)
            HttpReplyCache::storeInBackground(std::move(job.slot), std::move(job.key),
                                              std::shared_ptr<const std::string>(outcome.text, &*text), job.savedAt);
        // Through the console's queue, behind a large line, in the order the replies came.
        consoleQueue().async([self = std::move(self), outcome = std::move(outcome), success = std::move(success),
                              failure = std::move(failure)]() mutable {
            // What the Model left of the parsed reply goes first: freed beside the hand-over, it
            // would hold the one malloc heap while the main thread fills the screen.
            outcome.parsed.leftover = Value();
            DispatchQueue::main().async([self = std::move(self), outcome = std::move(outcome),
                                         success = std::move(success), failure = std::move(failure)]() mutable {
                self->handOver(std::move(outcome), std::move(success), std::move(failure));
            });
        });
    });
}

void HttpRequest::handOver(Outcome outcome, Callback success, Callback failure) {
    if (!outcome.line.empty()) DebugConsole::log(outcome.line);
    outcome.line = std::string();
    statusCode_ = outcome.statusCode;
    text_ = std::move(outcome.text);
    json_ = std::move(outcome.parsed.json);
    jsonContentType_ = outcome.parsed.jsonContentType;
    replyIsJson_ = outcome.parsed.isJson;
    model_ = std::move(outcome.parsed.model);
    Callback callback = outcome.succeeded ? std::move(success) : std::move(failure);
    success = nullptr;
    failure = nullptr;
    if (callback) callback(shared_from_this());
    callback = nullptr;
    // Held by nobody else but the hand-over, the request goes now; a large parsed reply is let go
    // off the main thread.
    if (weak_from_this().use_count() == 1 && (json_ || model_))
        DispatchQueue::global().async([json = std::move(json_), model = std::move(model_)]() mutable {
            json.reset();
            model.reset();
        });
}

}  // namespace platform
