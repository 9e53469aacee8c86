#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

// Transfers beyond these many connections wait inside libcurl for a free one, so a burst of
// requests neither uses up the process's descriptors nor overruns a small service's backlog
// of pending connections (as the platform's own HTTP stack keeps to a few per host).
constexpr long kMaximumConnections = 64;
constexpr long kMaximumConnectionsPerHost = 6;

struct Transfer {
    std::uint64_t id = 0;
    std::string requestBody;
    HttpReply reply;
    bool tooLarge = false;
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;

    ~Transfer() {
        curl_slist_free_all(headers);
        if (handle) curl_easy_cleanup(handle);
    }
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (n > HttpClient::kMaximumBodySize - t.reply.body.size()) {
        t.tooLarge = true;
        return 0;  // anything short of n aborts the transfer
    }
    t.reply.body.append(data, n);
    return n;
}

std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    static constexpr std::string_view kField = "content-type:";
    if (line.substr(0, 5) == "HTTP/") {
        t.reply.contentType.clear();  // a new response follows (an interim answer)
    } else if (line.size() >= kField.size() && strncasecmp(line.data(), kField.data(), kField.size()) == 0) {
        std::string_view value = line.substr(kField.size());
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        t.reply.contentType = first == std::string_view::npos ? "" : std::string(value.substr(first, last - first + 1));
    }
    return size * count;
}

}  // namespace

// One thread that runs every transfer on a libcurl multi handle.
class HttpClient::Worker {
public:
    struct Job {
        std::uint64_t id;
        std::string url;
        std::string body;
        long timeoutMs;
    };

    explicit Worker(HttpClient& client) : client_(client) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaximumConnections);
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kMaximumConnectionsPerHost);
        thread_ = std::thread([this] { run(); });
        thread_.detach();  // lives as long as the process
    }

    void add(Job job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        curl_multi_wakeup(multi_);
    }

private:
    void run() {
        for (;;) {
            addQueued();
            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            finishDone();
            curl_multi_poll(multi_, nullptr, 0, running_.empty() ? 60000 : 1000, nullptr);
        }
    }

    void addQueued() {
        std::deque<Job> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(queue_);
        }
        for (auto& job : jobs) {
            auto t = std::make_unique<Transfer>();
            t->id = job.id;
            t->requestBody = std::move(job.body);
            t->handle = curl_easy_init();
            if (!t->handle) {
                client_.deliver(t->id, std::move(t->reply));
                continue;
            }
            configure(*t, job);
            curl_multi_add_handle(multi_, t->handle);
            running_.emplace(t->handle, std::move(t));
        }
    }

    static void configure(Transfer& t, const Job& job) {
        CURL* h = t.handle;
        // libcurl's own default would wait for "100 Continue" before sending larger bodies.
        t.headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(h, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.requestBody.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, job.timeoutMs);
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpClient::kMaximumBodySize));
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        // Every request gets its own connection, closed when it ends: no idle sockets stay open.
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    }

    void finishDone() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = running_.find(message->easy_handle);
            if (it == running_.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            running_.erase(it);
            curl_multi_remove_handle(multi_, t->handle);
            if (message->data.result == CURLE_OK && !t->tooLarge) {
                t->reply.complete = true;
                curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->reply.statusCode);
            } else {
                t->reply = HttpReply();
            }
            client_.deliver(t->id, std::move(t->reply));
        }
    }

    HttpClient& client_;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<Job> queue_;
    // Worker thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;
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
    {
        std::lock_guard lock(mutex_);
        if (!worker_) worker_ = std::make_unique<Worker>(*this);
    }
    auto timeoutMs = static_cast<long>(std::ceil(timeout() * 1000.0));
    worker_->add({id, url, std::move(formBody), timeoutMs});
}

void HttpClient::deliver(std::uint64_t id, HttpReply reply) {
    RunLoop::main().post([this, id, reply = std::move(reply)]() mutable {
        auto it = waiting_.find(id);
        if (it == waiting_.end()) return;
        auto done = std::move(it->second);
        waiting_.erase(it);
        done(std::move(reply));
    });
}

std::string HttpClient::formEncode(const std::map<std::string, std::string>& arguments) {
    std::string body;
    for (const auto& [key, value] : arguments) {
        char* k = curl_easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
        char* v = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
        if (!body.empty()) body += '&';
        body.append(k ? k : "").append("=").append(v ? v : "");
        curl_free(k);
        curl_free(v);
    }
    return body;
}

}  // namespace platform
