#include "tests/support/LocalHttpServer.h"

#include "tests/support/LocalTcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace velmora::test {

LocalHttpServer::LocalHttpServer() {
    // A client that hangs up mid-body must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // Handlers may block (a service that hangs): enough threads that a few blocked ones do not
    // keep the server from answering the rest.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_.Get(".*", [this](const httplib::Request& q, httplib::Response& r) { dispatch("GET", q, r); });
    server_.Post(".*", [this](const httplib::Request& q, httplib::Response& r) { dispatch("POST", q, r); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a local HTTP server");
    // The socket already listens; connections made before the loop runs wait in its backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only works once the loop runs.
    while (!server_.is_running()) std::this_thread::yield();
}

LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(mutex_);
        isStopping_ = true;
    }
    stopping_.notify_all();
    server_.stop();
    thread_.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::get(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_["GET " + path] = std::move(handler);
}

void LocalHttpServer::post(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_["POST " + path] = std::move(handler);
}

void LocalHttpServer::hang(const std::string& path) {
    get(path, [this](const httplib::Request&, httplib::Response&) { waitUntilStopping(); });
}

void LocalHttpServer::waitUntilStopping() {
    std::unique_lock lock(mutex_);
    stopping_.wait(lock, [this] { return isStopping_; });
}

void LocalHttpServer::dispatch(const std::string& method, const httplib::Request& request,
                               httplib::Response& response) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(method + " " + request.path);
        if (it != handlers_.end()) handler = it->second;
    }
    if (handler)
        handler(request, response);
    else
        response.status = 404;
}

int LocalHttpServer::closedPort() { return LocalTcpListener::refusedPort(); }

}  // namespace velmora::test
