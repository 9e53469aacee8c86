#include "platform/net/HttpClient.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <string_view>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlTransfer.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// "scheme://name:port" of a URL, in lower case, with the scheme's port when it names none: the
// key that the per-host limit counts by.
std::string hostOf(const std::string& url) {
    const auto schemeEnd = url.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : url.substr(0, schemeEnd);
    std::string_view rest(url);
    if (schemeEnd != std::string::npos) rest.remove_prefix(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string key = asciiLowercase(scheme + "://" + std::string(rest));
    const auto bracket = rest.rfind(']');
    const auto colon = rest.rfind(':');
    const bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    if (!hasPort) key += strcasecmp(scheme.c_str(), "https") == 0 ? ":443" : ":80";
    return key;
}

}  // namespace

// One thread that runs every transfer on a libcurl multi handle, admitting them by the limits of
// the contract in HttpClient.h.
class HttpClient::Worker {
public:
    struct Job {
        std::uint64_t id;
        std::string url;
        std::string host;
        std::string body;
        SteadyClock::time_point deadline;
    };

    Worker(HttpClient& client, const CurlLibrary& curl) : client_(client), curl_(curl) {
        multi_ = curl_.multi_init();
        if (!multi_) return;  // every request then fails in add()
        thread_ = std::thread([this] { run(); });
        thread_.detach();  // lives as long as the process
    }

    void add(Job job) {
        if (!multi_) {
            fail(job, "libcurl cannot make a multi handle");
            return;
        }
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(job));
        }
        curl_.multi_wakeup(multi_);
    }

private:
    struct Running {
        std::uint64_t id;
        std::string host;
        SteadyClock::time_point startedAt;
        std::unique_ptr<CurlTransfer> transfer;
    };

    void run() {
        for (;;) {
            int stillRunning = 0;
            curl_.multi_perform(multi_, &stillRunning);
            finishDone();
            takeIncoming();
            const SteadyClock::time_point now = SteadyClock::now();
            admit(now);
            curl_.multi_poll(multi_, nullptr, 0, pollMilliseconds(now), nullptr);
        }
    }

    void takeIncoming() {
        std::lock_guard lock(mutex_);
        for (auto& job : incoming_) waiting_.push_back(std::move(job));
        incoming_.clear();
    }

    static bool isYoung(const Running& r, SteadyClock::time_point now) {
        return now - r.startedAt < std::chrono::duration<double>(kStalledAfter);
    }

    // Starts the waiting jobs that the limits let through, oldest first; fails those whose time
    // ran out while they waited.
    void admit(SteadyClock::time_point now) {
        if (waiting_.empty()) return;
        std::unordered_map<std::string, int> young;  // per host, transfers not yet stalled
        for (const auto& [handle, r] : running_)
            if (isYoung(r, now)) ++young[r.host];
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const double remainingMs = std::chrono::duration<double, std::milli>(it->deadline - now).count();
            if (remainingMs < 1.0) {
                fail(*it, "timed out waiting for a connection");
            } else if (young[it->host] < kConnectionsPerHost &&
                       running_.size() < static_cast<std::size_t>(kMaximumConnections)) {
                if (start(*it, static_cast<long>(std::ceil(remainingMs)), now)) ++young[it->host];
            } else {
                ++it;
                continue;
            }
            it = waiting_.erase(it);
        }
    }

    // False when the job could not be started (and was answered).
    bool start(Job& job, long timeoutMs, SteadyClock::time_point now) {
        CurlTransfer::Settings settings;
        settings.url = job.url;
        settings.postBody = std::move(job.body);
        settings.maximumBodySize = kMaximumBodySize;
        settings.timeoutMs = timeoutMs;
        settings.maximumRedirects = 0;  // a 3xx reply is a failure of its own
        std::string error;
        std::unique_ptr<CurlTransfer> transfer = CurlTransfer::create(curl_, std::move(settings), error);
        if (transfer && curl_.multi_add_handle(multi_, transfer->handle()) == CURLM_OK) {
            CURL* handle = transfer->handle();
            running_.emplace(handle, Running{job.id, job.host, now, std::move(transfer)});
            return true;
        }
        fail(job, transfer ? "libcurl cannot start the transfer" : error);
        return false;
    }

    void fail(const Job& job, const std::string& why) {
        HttpReply failed;
        failed.error = "HTTP request to " + job.url + " not sent: " + why;
        client_.deliver(job.id, std::move(failed), true);
    }

    // How long to wait for sockets: while requests wait, until the next transfer stalls, and a
    // second at most (so a waiting request's time is checked); libcurl's own timers cut it shorter.
    int pollMilliseconds(SteadyClock::time_point now) const {
        if (running_.empty() && waiting_.empty()) return 60000;
        double wait = 1000.0;
        if (!waiting_.empty()) {
            for (const auto& [handle, r] : running_) {
                if (!isYoung(r, now)) continue;
                const auto stalls = r.startedAt + std::chrono::duration_cast<SteadyClock::duration>(
                                                      std::chrono::duration<double>(kStalledAfter));
                wait = std::min(wait, std::chrono::duration<double, std::milli>(stalls - now).count());
            }
        }
        return static_cast<int>(std::clamp(std::ceil(wait), 1.0, 1000.0));
    }

    void finishDone() {
        int left = 0;
        while (CURLMsg* message = curl_.multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = running_.find(message->easy_handle);
            if (it == running_.end()) continue;
            const CURLcode code = message->data.result;  // `message` is gone once the handle is removed
            Running r = std::move(it->second);
            running_.erase(it);
            curl_.multi_remove_handle(multi_, r.transfer->handle());
            CurlTransfer::Result result = r.transfer->finish(code);
            HttpReply reply;
            if (result.complete) {
                reply.complete = true;
                reply.statusCode = result.statusCode;
                reply.body = std::move(result.body);
                reply.contentType = std::move(result.contentType);
            } else {
                reply.error = std::move(result.error);
            }
            client_.deliver(r.id, std::move(reply));
        }
    }

    HttpClient& client_;
    const CurlLibrary& curl_;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<Job> incoming_;
    // Worker thread only.
    std::deque<Job> waiting_;
    std::unordered_map<CURL*, Running> running_;
};

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    // Never destroyed: the worker thread may still be running when the process exits.
    static HttpClient* client = new HttpClient();
    return *client;
}

void HttpClient::setBaseUrl(std::string url) {
    std::lock_guard lock(mutex_);
    baseUrl_ = std::move(url);
}

std::string HttpClient::baseUrl() const {
    std::lock_guard lock(mutex_);
    return baseUrl_;
}

double HttpClient::timeout() {
    double wanted = Bundle::main().objectForInfoDictionaryKey("HTTPRequestTimeout").doubleValue();
    return wanted > 0.0 && wanted < kTimeout ? wanted : kTimeout;
}

void HttpClient::post(const std::string& url, std::string formBody, std::function<void(HttpReply)> done) {
    const std::uint64_t id = nextId_++;
    waiting_.emplace(id, std::move(done));
    std::string loadError;
    const CurlLibrary* curl = CurlLibrary::shared(&loadError);
    if (!curl) {
        HttpReply failed;          // no transport: fails like an unreachable host
        failed.error = loadError;  // the console named it when the load failed
        deliver(id, std::move(failed));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!worker_) worker_ = std::make_unique<Worker>(*this, *curl);
    }
    const auto deadline = SteadyClock::now() +
                          std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout()));
    worker_->add({id, url, hostOf(url), std::move(formBody), deadline});
}

void HttpClient::deliver(std::uint64_t id, HttpReply reply, bool notSent) {
    DispatchQueue::main().async([this, id, notSent, reply = std::move(reply)]() mutable {
        if (notSent) DebugConsole::log(reply.error);
        auto it = waiting_.find(id);
        if (it == waiting_.end()) return;
        auto done = std::move(it->second);
        waiting_.erase(it);
        done(std::move(reply));
    });
}

std::string HttpClient::formEncode(const std::map<std::string, std::string>& arguments) {
    std::string body;
    const CurlLibrary* curl = CurlLibrary::shared();
    if (!curl) return body;  // posting it fails the same way
    for (const auto& [key, value] : arguments) {
        char* k = curl->easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
        char* v = curl->easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
        if (!body.empty()) body += '&';
        body.append(k ? k : "").append("=").append(v ? v : "");
        curl->free(k);
        curl->free(v);
    }
    return body;
}

}  // namespace platform
