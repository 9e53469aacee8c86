#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>

#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonModel.h"

namespace platform {

// One call of the request layer: a path under the process-wide base URL, form arguments sent
// as a POST, and an optional cache lifetime for its parsed reply. Subclasses answer the
// questions; requests live in std::shared_ptr and are created and started on the main thread.
// A subclass answers from any thread: its arguments are read off the main thread.
//
// Before sending, the arguments (a token among them is a digest, which opens libcrypto), the
// cache check and the form encoding (which opens libcurl) are made on the layer's own queue, so
// the main thread never opens a library for a request. A finished transfer's reply is decoded
// and parsed once, off the main thread, on another queue of the layer's (one for all requests,
// so callbacks keep the order in which the transfers finished), where its console line is also
// made; a reply to be cached is handed to the cache's own writing thread. On the main thread, in
// one turn: the console line is written, then the callback runs (the line of a reply of more
// than 64 KB is written on a third queue beside the parse, still before the callback).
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
    // The arguments that stamp the moment the request was made (a time, a token made from it).
    // They stay in the cache key, so a started request is answered from the cache only under the
    // same stamp; but the request's cache slot leaves them out, so the stored reply that an
    // unstarted request hands out is the newest one of its kind, and a new reply replaces it
    // rather than piling up beside it. None by default.
    virtual std::set<std::string> argumentsStampedWithTheMoment() const { return {}; }

    // Sends the request, or answers from the cache. Exactly one callback runs, once, on the main
    // thread in a later turn; the layer holds the request until then and lets both go after.
    // Main thread only.
    void start(Callback success, Callback failure);

    // The reply body decoded in its declared character set (UTF-8 when none); none when no
    // body came, it could not be decoded, or the reply came from the cache.
    const std::optional<std::string>& responseText() const { return *text_; }
    // The body parsed as JSON, for the JSON content types only; none otherwise. After an answer
    // from the cache, the stored reply (parsed when first asked for).
    const Value& responseJson() const;
    // The reply text parsed as JSON, an object or an array, whatever the content type: what a
    // caller maps. None when there is no reply text (so also after an answer from the cache) or
    // it is not such JSON. Made once, off the main thread; for the JSON content types it is the
    // very value of responseJson(). When a Model was asked for (mapReplyInto), the parsed reply
    // went into the Model instead: then replyJson() and responseJson() are none, and
    // replyIsJson() tells whether there was one.
    const Value& replyJson() const;
    // Whether the reply text parsed as a JSON object or array (see replyJson()).
    bool replyIsJson() const { return replyIsJson_; }
    // The HTTP status; 0 when no reply came.
    long statusCode() const { return statusCode_; }

    // Asks the layer to fill a Model from the parsed reply with the mapper, off the main thread,
    // before the success callback runs, moving the reply's texts into it rather than copying
    // them; takeReplyModel<Model>() then hands it over. Call before start().
    template <class Model>
    void mapReplyInto();
    // The Model filled from the reply, once; none when the reply made none (or none was asked for).
    template <class Model>
    std::optional<Model> takeReplyModel();

    // The stored parsed reply of this request's cache slot, whatever its age; none when there
    // is none or the request has no cache lifetime. Reads and parses on the calling thread.
    Value storedJson() const;
    // The same read and parsed off the main thread and filled into a Model; `done` runs on the
    // main thread with it (none when nothing is stored or it makes no Model). Call on the main
    // thread.
    template <class Model>
    void loadStoredModel(std::function<void(std::optional<Model>)> done) const;

    // The cache key: method, base URL, path, every argument and the application's version.
    std::string cacheKey() const;
    // The cache slot: the same without the arguments stamped with the moment.
    std::string cacheSlot() const;

    // Fills a Model from a parsed reply, taking its texts.
    using ModelMaker = std::function<std::shared_ptr<void>(Value&)>;

    // What the layer makes of a finished transfer's reply, with no side effect (no console, no
    // cache, no callback), so it runs on any thread.
    struct ParsedReply {
        // The text parsed as a JSON object or array.
        bool isJson = false;
        // The content type is one of the JSON ones.
        bool jsonContentType = false;
        // The parsed reply when no Model was asked for; the Model when one was and it was made.
        std::shared_ptr<const Value> json;
        std::shared_ptr<void> model;
        // What the Model left of the parsed reply: let go off the main thread, before the hand-over.
        Value leftover;
    };
    // The body decoded in the declared character set (UTF-8 when none); none when the reply is
    // incomplete or cannot be decoded.
    static std::optional<std::string> decodedText(HttpReply reply);
    // `text` parsed, and filled into a Model by `maker` when given.
    static ParsedReply parseReply(const std::optional<std::string>& text, const std::string& contentType,
                                  const ModelMaker& maker);

    // Tests: how many reply texts and stored replies the layer has parsed, and how many of
    // those parses ran on the main thread.
    struct ParseCounts {
        long total = 0;
        long onMainThread = 0;
    };
    // Waits until every request started so far has been made ready (its token and form, on a
    // queue's thread, call libraries that the process's exit finalises): before the program
    // exits, and between tests.
    static void waitUntilPrepared();
    static ParseCounts parseCountsForTesting();

private:
    // What sending needs, made off the main thread.
    struct Prepared {
        std::string url;
        std::string formBody;
        std::string slot;  // the cache's, when the request has a cache lifetime
        std::string key;
        // A stored reply young enough to answer instead of a transfer.
        std::shared_ptr<const std::string> storedText;
    };
    // How a finished transfer is handed from the parse to the main thread.
    struct Outcome;

    Prepared prepare(double now) const;
    std::shared_ptr<const std::string> freshStoredText(const std::string& slot, const std::string& key,
                                                       double now) const;
    void send(Prepared prepared, Callback success, Callback failure);
    void finish(HttpReply reply, const Prepared& prepared, Callback success, Callback failure);
    void handOver(Outcome outcome, Callback success, Callback failure);
    void loadStored(ModelMaker maker, std::function<void(std::shared_ptr<void>)> done) const;
    std::string keyWith(bool stamped) const;
    static std::shared_ptr<const std::optional<std::string>> noText();

    template <class Model>
    static ModelMaker makerOf() {
        return [](Value& json) -> std::shared_ptr<void> {
            auto model = JsonModel::modelFromValue<Model>(std::move(json));
            return model ? std::make_shared<Model>(std::move(*model)) : nullptr;
        };
    }

    std::shared_ptr<const std::optional<std::string>> text_ = noText();
    std::shared_ptr<const Value> json_;  // replyJson()
    bool jsonContentType_ = false;
    bool replyIsJson_ = false;
    mutable std::shared_ptr<const std::string> storedText_;  // a cache answer not parsed yet
    mutable std::shared_ptr<const Value> storedJson_;
    long statusCode_ = 0;
    ModelMaker modelMaker_;
    const std::type_info* modelType_ = nullptr;
    std::shared_ptr<void> model_;
};

template <class Model>
void HttpRequest::mapReplyInto() {
    modelMaker_ = makerOf<Model>();
    modelType_ = &typeid(Model);
}

template <class Model>
std::optional<Model> HttpRequest::takeReplyModel() {
    if (!model_ || !modelType_ || *modelType_ != typeid(Model)) return std::nullopt;
    auto model = std::static_pointer_cast<Model>(std::move(model_));
    return std::move(*model);
}

template <class Model>
void HttpRequest::loadStoredModel(std::function<void(std::optional<Model>)> done) const {
    loadStored(makerOf<Model>(), [done = std::move(done)](std::shared_ptr<void> made) {
        if (!made) return done(std::nullopt);
        done(std::move(*std::static_pointer_cast<Model>(made)));
    });
}

}  // namespace platform
