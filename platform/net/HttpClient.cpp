/*
 * Runs form POSTs under connection limits, with all of its bookkeeping on the main thread. post()
 * records the callback and queues a Waiting entry. admit() walks the queue in post order: it fails
 * requests whose time ran out, hands the ones the limits allow to the CurlMultiRunner, and leaves
 * the rest waiting. The runner reports completions on its own thread, and each one is posted to
 * the main queue as finished(). finished() frees the transfer's place, admits again, then runs the
 * callback once. scheduleAdmission() keeps a single timer for the next moment the queue could
 * change.
 */
#include "platform/net/HttpClient.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Check.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlMultiRunner.h"

namespace platform {

namespace {

// Timer moments computed by subtraction may land a hair early.
constexpr double kSlack = 1e-9;

// The slack lets a timer that fires a hair early count the transfer as stalled. Started at 10.0, a
// moment of 11.9999999999 gives 1.9999999999, which is not below 2 − 1e-9, so the transfer is no
// longer young.
bool isYoung(double startedAt, double now) { return now - startedAt < HttpClient::kStalledAfter - kSlack; }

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

HttpClient::HttpClient()
    : runner_(std::make_unique<CurlMultiRunner>([this](std::uint64_t id, HttpReply reply, bool notSent) {
          DispatchQueue::main().async(
              [this, id, notSent, reply = std::move(reply)]() mutable { finished(id, std::move(reply), notSent); });
      })) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
    // Never destroyed: the runner's thread may still be running when the process exits.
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
    // A missing, zero, negative or too large setting gives 60.
    return wanted > 0.0 && wanted < kTimeout ? wanted : kTimeout;
}

void HttpClient::post(const std::string& url, std::string formBody, std::function<void(HttpReply)> done) {
    VELMORA_CHECK(RunLoop::isMainThread());
    const std::uint64_t id = nextId_++;
    callbacks_.emplace(id, std::move(done));
    waiting_.push_back({id, url, hostOf(url), std::move(formBody), RunLoop::main().now() + timeout()});
    admit();
}

void HttpClient::admit() {
    VELMORA_CHECK(RunLoop::isMainThread());
    const double now = RunLoop::main().now();
    // Stalled transfers are left out of this count, so they no longer hold their host back.
    std::unordered_map<std::string, int> young;  // per host, transfers not yet stalled
    for (const auto& [id, r] : running_)
        if (isYoung(r.startedAt, now)) ++young[r.host];
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const double remaining = it->deadline - now;
        // The failure is posted rather than delivered at once, so `done` never runs inside post().
        // The request was never in running_.
        if (remaining < 0.001) {
            HttpReply failed;
            failed.error = "HTTP request to " + it->url + " not sent: timed out waiting for a connection";
            DispatchQueue::main().async(
                [this, id = it->id, failed = std::move(failed)]() mutable { finished(id, std::move(failed), true); });
        } else if (young[it->host] < kConnectionsPerHost &&
                   running_.size() < static_cast<std::size_t>(kMaximumConnections)) {
            ++young[it->host];
            running_.emplace(it->id, Running{it->host, now});
            // libcurl's own limit, in real time, is what is left of the request's time.
            runner_->add(
                {it->id, std::move(it->url), std::move(it->body), static_cast<long>(std::ceil(remaining * 1e3))});
        } else {
            ++it;
            continue;
        }
        // Reached both for failed and for started requests; their url and body may already have
        // been moved out.
        it = waiting_.erase(it);
    }
    scheduleAdmission(now);
}

// The next moment a waiting request may go or time out: the earliest of their deadlines and of
// the moments the young transfers stall.
void HttpClient::scheduleAdmission(double now) {
    // Only one admission timer exists at a time; each call replaces it.
    if (admission_) admission_->invalidate();
    admission_ = nullptr;
    if (waiting_.empty()) return;
    double next = std::numeric_limits<double>::infinity();
    for (const auto& w : waiting_) next = std::min(next, w.deadline);
    for (const auto& [id, r] : running_)
        if (isYoung(r.startedAt, now)) next = std::min(next, r.startedAt + kStalledAfter);
    // With one deadline at 70 and a young transfer started at 10, the timer fires at 12, when that
    // transfer stalls.
    admission_ = RunLoop::main().postAfter(std::max(next - now, 0.0), [this] {
        admission_ = nullptr;
        admit();
    });
}

void HttpClient::finished(std::uint64_t id, HttpReply reply, bool notSent) {
    if (notSent) DebugConsole::log(reply.error);
    // Only sent transfers are in running_. Admitting before the callback runs lets the freed place
    // go to a request already waiting, ahead of any that `done` posts.
    if (running_.erase(id) > 0) admit();  // its place goes to the next request first
    auto it = callbacks_.find(id);
    // After resetForTesting() a late completion finds no callback and is dropped.
    if (it == callbacks_.end()) return;
    auto done = std::move(it->second);
    callbacks_.erase(it);
    done(std::move(reply));
}

void HttpClient::resetForTesting() {
    VELMORA_CHECK(RunLoop::isMainThread());
    if (admission_) admission_->invalidate();
    admission_ = nullptr;
    callbacks_.clear();
    waiting_.clear();
    running_.clear();
}

std::string HttpClient::formEncode(const std::map<std::string, std::string>& arguments) {
    std::string body;
    const CurlLibrary* curl = CurlLibrary::shared();
    if (!curl) return body;  // posting it fails the same way
    for (const auto& [key, value] : arguments) {
        // Keys come out in the map's sorted order; a null escape result is appended as empty text.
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
