/*
 * Drives transfers on one libcurl multi handle from a serial queue. add queues a transfer under
 * the mutex and either starts run on the queue or wakes its poll. run loads libcurl once, then
 * repeatedly moves queued transfers into running_, performs, reports finished ones through done_
 * and polls. It stops when nothing is queued or running.
 */
#include "platform/net/CurlMultiRunner.h"

#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlTransfer.h"

namespace platform {

namespace {
// The longest wait for sockets; libcurl's own timers (each transfer's time limit) cut it shorter.
constexpr int kPollMilliseconds = 60000;
}  // namespace

CurlMultiRunner::CurlMultiRunner(Done done) : done_(std::move(done)) {}

CurlMultiRunner::~CurlMultiRunner() = default;

void CurlMultiRunner::add(Transfer transfer) {
    bool startLoop = false;
    CURLM* wake = nullptr;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
        // Only the first add after the loop stopped starts it, so at most one run is under way at
        // a time.
        if (!looping_)
            looping_ = startLoop = true;
        else
            wake = multi_;  // none yet: the loop takes what came in before it first polls
    }
    if (startLoop)
        queue_.async([this] { run(); });
    else if (wake)
        curl_->multi_wakeup(wake);
}

void CurlMultiRunner::run() {
    if (!loaded_) {
        loaded_ = true;
        const CurlLibrary* curl = CurlLibrary::shared(&loadError_);
        CURLM* multi = curl ? curl->multi_init() : nullptr;
        if (curl && !multi) loadError_.clear();  // each transfer says why instead
        std::lock_guard lock(mutex_);
        curl_ = curl;
        multi_ = multi;
    }
    for (;;) {
        std::deque<Transfer> arrived;
        {
            std::lock_guard lock(mutex_);
            arrived.swap(incoming_);
            // looping_ is cleared under the same lock add takes, so a transfer added just
            // afterwards is either taken by this pass or starts a new run.
            if (arrived.empty() && running_.empty()) {
                looping_ = false;
                return;
            }
        }
        for (auto& transfer : arrived) start(transfer);
        // When every arrival failed at once there is nothing to drive, so the loop goes back to
        // check for new arrivals or stop.
        if (running_.empty()) continue;
        int stillRunning = 0;
        curl_->multi_perform(multi_, &stillRunning);
        finishDone();
        // The poll returns on socket activity, on libcurl's timers, on a multi_wakeup from add, or
        // after kPollMilliseconds.
        if (!running_.empty()) curl_->multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

void CurlMultiRunner::start(Transfer& transfer) {
    if (!curl_) {
        HttpReply failed;           // no transport: fails like an unreachable host
        failed.error = loadError_;  // the console named it when the load failed
        done_(transfer.id, std::move(failed), false);
        return;
    }
    if (!multi_) {
        failNotSent(transfer, "libcurl cannot make a multi handle");
        return;
    }
    CurlTransfer::Settings settings;
    settings.url = transfer.url;
    settings.postBody = std::move(transfer.body);
    settings.maximumBodySize = HttpClient::kMaximumBodySize;
    settings.timeoutMs = transfer.timeoutMs;
    settings.maximumRedirects = 0;  // a 3xx reply is a failure of its own
    std::string error;
    std::unique_ptr<CurlTransfer> made = CurlTransfer::create(*curl_, std::move(settings), error);
    if (made && curl_->multi_add_handle(multi_, made->handle()) == CURLM_OK) {
        CURL* handle = made->handle();
        // running_ is keyed by the easy handle so finishDone can map libcurl's messages back to
        // their id.
        running_.emplace(handle, std::make_pair(transfer.id, std::move(made)));
        return;
    }
    // When made exists but the multi handle refuses it, made is destroyed on return, which frees
    // its easy handle.
    failNotSent(transfer, made ? "libcurl cannot start the transfer" : error);
}

void CurlMultiRunner::failNotSent(const Transfer& transfer, const std::string& why) {
    HttpReply failed;
    failed.error = "HTTP request to " + transfer.url + " not sent: " + why;
    done_(transfer.id, std::move(failed), true);
}

void CurlMultiRunner::finishDone() {
    int left = 0;
    while (CURLMsg* message = curl_->multi_info_read(multi_, &left)) {
        // Only completed transfers are handled; other messages and handles not in running_ are
        // skipped.
        if (message->msg != CURLMSG_DONE) continue;
        auto it = running_.find(message->easy_handle);
        if (it == running_.end()) continue;
        const CURLcode code = message->data.result;  // `message` is gone once the handle is removed
        const std::uint64_t id = it->second.first;
        std::unique_ptr<CurlTransfer> transfer = std::move(it->second.second);
        // The transfer leaves running_ and the multi handle before finish, and is destroyed at the
        // end of this iteration.
        running_.erase(it);
        curl_->multi_remove_handle(multi_, transfer->handle());
        CurlTransfer::Result result = transfer->finish(code);
        HttpReply reply;
        if (result.complete) {
            reply.complete = true;
            reply.statusCode = result.statusCode;
            reply.body = std::move(result.body);
            reply.contentType = std::move(result.contentType);
        } else {
            reply.error = std::move(result.error);
        }
        done_(id, std::move(reply), false);
    }
}

}  // namespace platform
