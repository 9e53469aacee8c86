/*
 * Keeps loopback TCP sockets for tests: listenOnLoopback binds, listens and reads back the port,
 * and the constructors store that socket in fd_. accept waits with poll before accept4 and records
 * each accepted descriptor in owned_, as does fillBacklog with the clients it connects, so the
 * destructor closes them all along with the listener. refusedPort binds an ephemeral port and
 * closes it again, leaving a port where nothing listens.
 */
#include "tests/support/LocalTcpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace velmora::test {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listening socket on 127.0.0.1 at `requested` (0: an ephemeral port); -1 when it cannot.
int listenOnLoopback(int requested, int backlog, int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // SO_REUSEADDR is set only for a chosen port, so a port that had a listener a moment ago, such
    // as one from refusedPort, can be bound again.
    if (fd >= 0 && requested != 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(requested);
    socklen_t len = sizeof a;
    // getsockname reports the port the kernel picked when `requested` is 0; if any step fails the
    // socket is closed, -1 is returned and *port is left unchanged.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

bool waitFor(int fd, short events, double seconds) {
    pollfd p{fd, events, 0};
    // The timeout becomes whole milliseconds, so 0.25 gives 250; true only when an event arrived,
    // false on timeout or a poll error.
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

}  // namespace

LocalTcpListener::LocalTcpListener(int backlog) { fd_ = listenOnLoopback(0, backlog, &port_); }

LocalTcpListener::LocalTcpListener(AtPort at, int backlog) {
    fd_ = listenOnLoopback(at.port, backlog, &port_);
    // When binding fails, port() still reports the requested port.
    if (fd_ < 0) port_ = at.port;
}

LocalTcpListener::~LocalTcpListener() {
    close();
    for (int fd : owned_) ::close(fd);
}

int LocalTcpListener::accept(double realTimeout) {
    if (fd_ < 0 || !waitFor(fd_, POLLIN, realTimeout)) return -1;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) owned_.push_back(fd);
    return fd;
}

long LocalTcpListener::bytesUntilClosed(int fd, double realTimeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(realTimeout);
    long total = 0;
    char buf[512];
    for (;;) {
        double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        // Every wait uses the time left until one fixed deadline, so a peer that trickles bytes
        // cannot stretch the whole read past realTimeout.
        if (left <= 0 || !waitFor(fd, POLLIN, left)) return -1;
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return total;
        // EAGAIN and EINTR go back to poll; any other error ends the count just as a close does.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return total;  // a reset also ends it
        if (n > 0) total += n;
    }
}

bool LocalTcpListener::fillBacklog() {
    const sockaddr_in a = loopback(port_);
    // At most 64 clients; if every connect completes, the queue never filled and the result is
    // false.
    for (int i = 0; i < 64; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        owned_.push_back(fd);
        // A connect that completes at once found room in the queue, so the next client is tried.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) continue;
        if (errno != EINPROGRESS) return false;
        // A handshake on loopback answers at once; one that stays unanswered means the
        // queue is full.
        if (!waitFor(fd, POLLOUT, 0.25)) return true;
    }
    return false;
}

void LocalTcpListener::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int LocalTcpListener::refusedPort() {
    int port = 0;
    int fd = listenOnLoopback(0, 1, &port);
    if (fd >= 0) ::close(fd);
    return port;
}

// A directory error stops the count, so an unreadable /proc/self/fd gives 0.
int LocalTcpListener::openDescriptorCount() {
    std::error_code ec;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

}  // namespace velmora::test
