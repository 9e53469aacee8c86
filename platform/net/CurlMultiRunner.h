#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpClient.h"

namespace platform {

class CurlLibrary;
class CurlTransfer;

// Runs the request layer's POSTs side by side on one libcurl multi handle, on a serial queue of
// its own: libcurl is opened there, never on the caller's thread. Whatever is handed in starts
// at once; deciding when to hand it in is the caller's business (HttpClient's limits). The loop
// runs while there are transfers and ends when the last one has been answered.
class CurlMultiRunner {
public:
    struct Transfer {
        std::uint64_t id = 0;
        std::string url;
        std::string body;
        long timeoutMs = 0;
    };
    // Called on the runner's thread, once per transfer, in the order the transfers ended.
    // `notSent`: the request never went out (libcurl refused it), `reply.error` says why.
    using Done = std::function<void(std::uint64_t id, HttpReply reply, bool notSent)>;

    explicit CurlMultiRunner(Done done);
    ~CurlMultiRunner();
    CurlMultiRunner(const CurlMultiRunner&) = delete;
    CurlMultiRunner& operator=(const CurlMultiRunner&) = delete;

    // Safe from any thread.
    void add(Transfer transfer);

private:
    void run();
    void start(Transfer& transfer);
    void finishDone();
    void failNotSent(const Transfer& transfer, const std::string& why);

    Done done_;
    DispatchQueue queue_{"velmora-http"};

    std::mutex mutex_;
    std::deque<Transfer> incoming_;
    bool looping_ = false;
    // Set once by the loop; read by add() to wake the loop from its poll.
    const CurlLibrary* curl_ = nullptr;
    CURLM* multi_ = nullptr;

    // The runner's thread only.
    std::string loadError_;
    bool loaded_ = false;
    std::unordered_map<CURL*, std::pair<std::uint64_t, std::unique_ptr<CurlTransfer>>> running_;
};

}  // namespace platform
