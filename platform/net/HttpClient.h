#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

// What came back for one request.
struct HttpReply {
    // The whole reply arrived; false for no connection, a time-out, a broken or too large body.
    bool complete = false;
    // The HTTP status; 0 when no complete reply came.
    long statusCode = 0;
    std::string body;
    std::string contentType;
};

// The request layer's transport: form-encoded POSTs run by one worker thread over a libcurl
// multi handle, however many are in flight; each result is handed to the main run loop.
class HttpClient {
public:
    static constexpr double kTimeout = 60.0;
    // Larger replies fail the transfer rather than fill memory.
    static constexpr std::size_t kMaximumBodySize = std::size_t(16) * 1024 * 1024;

    static HttpClient& shared();

    // The process-wide base URL that request paths are appended to.
    void setBaseUrl(std::string url);
    std::string baseUrl() const;

    // Sends `formBody` as a POST to `url`; `done` runs once on the main thread with the result
    // (incomplete when libcurl cannot be loaded; the console names what is missing).
    // Call on the main thread.
    void post(const std::string& url, std::string formBody, std::function<void(HttpReply)> done);

    // "k1=v1&k2=v2" with keys and values percent-escaped as UTF-8; "" when libcurl cannot be
    // loaded (a post then fails in any case).
    static std::string formEncode(const std::map<std::string, std::string>& arguments);

    // Seconds a transfer may take: 60, or less when the "HTTPRequestTimeout" setting (for
    // tests) asks for less.
    static double timeout();

private:
    class Worker;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    void deliver(std::uint64_t id, HttpReply reply);

    mutable std::mutex mutex_;
    std::string baseUrl_;
    std::unique_ptr<Worker> worker_;  // started with the first request

    // Main thread only.
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, std::function<void(HttpReply)>> waiting_;
};

}  // namespace platform
