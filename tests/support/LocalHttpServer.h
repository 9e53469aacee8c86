#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::test {

// An HTTP server on 127.0.0.1 at an ephemeral port, for tests of code that talks HTTP.
// Handlers can be set at any time, also while requests arrive; paths without a handler
// answer 404. Handlers run side by side on up to kThreads threads, so some may block (a
// service that hangs) while others answer. Stops in the destructor.
class LocalHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    static constexpr std::size_t kThreads = 32;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    void get(const std::string& path, Handler handler);
    void post(const std::string& path, Handler handler);
    // GET requests for `path` get no answer at all until the server stops.
    void hang(const std::string& path);

    // A port on 127.0.0.1 where nothing listens: connections to it are refused.
    static int closedPort();

private:
    void dispatch(const std::string& method, const httplib::Request& request, httplib::Response& response);
    void waitUntilStopping();

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool isStopping_ = false;
    std::map<std::string, Handler> handlers_;  // keyed by "<method> <path>"
};

}  // namespace velmora::test
