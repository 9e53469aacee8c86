#include "platform/net/HttpClient.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"

namespace platform {

namespace {

// Transfers beyond these many connections wait inside libcurl for a free one, so a burst of
// requests neither uses up the process's descriptors nor overruns a small service's backlog
// of pending connections (as the platform's own HTTP stack keeps to a few per host).
constexpr long kMaximumConnections = 64;
constexpr long kMaximumConnectionsPerHost = 6;

struct Transfer {
    explicit Transfer(const CurlLibrary& library) : curl(library) {}

    const CurlLibrary& curl;
    std::uint64_t id = 0;
    std::string requestBody;
    HttpReply reply;
    bool tooLarge = false;
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    Transfer(Transfer&&) = delete;
    Transfer& operator=(Transfer&&) = delete;
    ~Transfer() {
        curl.slist_free_all(headers);
        if (handle) curl.easy_cleanup(handle);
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

    Worker(HttpClient& client, const CurlLibrary& curl) : client_(client), curl_(curl) {
        multi_ = curl_.multi_init();
        curl_.multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaximumConnections);
        curl_.multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kMaximumConnectionsPerHost);
        thread_ = std::thread([this] { run(); });
        thread_.detach();  // lives as long as the process
    }

    void add(Job job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        curl_.multi_wakeup(multi_);
    }

private:
    void run() {
        for (;;) {
            addQueued();
            int stillRunning = 0;
            curl_.multi_perform(multi_, &stillRunning);
            finishDone();
            curl_.multi_poll(multi_, nullptr, 0, running_.empty() ? 60000 : 1000, nullptr);
        }
    }

    void addQueued() {
        std::deque<Job> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(queue_);
        }
        for (auto& job : jobs) {
            auto t = std::make_unique<Transfer>(curl_);
            t->id = job.id;
            t->requestBody = std::move(job.body);
            t->handle = curl_.easy_init();
            if (!t->handle) {
                client_.deliver(t->id, std::move(t->reply));
                continue;
            }
            configure(*t, job);
            curl_.multi_add_handle(multi_, t->handle);
            running_.emplace(t->handle, std::move(t));
        }
    }

    static void configure(Transfer& t, const Job& job) {
        CURL* h = t.handle;
        const auto setopt = t.curl.easy_setopt;
        // libcurl's own default would wait for "100 Continue" before sending larger bodies.
        t.headers = t.curl.slist_append(nullptr, "Expect:");
        setopt(h, CURLOPT_URL, job.url.c_str());
        setopt(h, CURLOPT_POST, 1L);
        setopt(h, CURLOPT_POSTFIELDS, t.requestBody.c_str());
        setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
        setopt(h, CURLOPT_HTTPHEADER, t.headers);
        setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        setopt(h, CURLOPT_NOSIGNAL, 1L);
        setopt(h, CURLOPT_TIMEOUT_MS, job.timeoutMs);
        setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpClient::kMaximumBodySize));
        setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        // Every request gets its own connection, closed when it ends: no idle sockets stay open.
        setopt(h, CURLOPT_FORBID_REUSE, 1L);
        setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
        setopt(h, CURLOPT_WRITEDATA, &t);
        setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
        setopt(h, CURLOPT_HEADERDATA, &t);
    }

    void finishDone() {
        int left = 0;
        while (CURLMsg* message = curl_.multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = running_.find(message->easy_handle);
            if (it == running_.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            running_.erase(it);
            curl_.multi_remove_handle(multi_, t->handle);
            if (message->data.result == CURLE_OK && !t->tooLarge) {
                t->reply.complete = true;
                curl_.easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->reply.statusCode);
            } else {
                t->reply = HttpReply();
            }
            client_.deliver(t->id, std::move(t->reply));
        }
    }

    HttpClient& client_;
    const CurlLibrary& curl_;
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
    const CurlLibrary* curl = CurlLibrary::shared();
    if (!curl) {
        deliver(id, HttpReply());  // no transport: fails like an unreachable host
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!worker_) worker_ = std::make_unique<Worker>(*this, *curl);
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
