/*
 * Connects a TCP client socket without blocking the main thread, moving through Idle, Resolving,
 * Connecting and Connected. connectToHost either takes a numeric address at once or hands the name
 * to HostResolver, and connectNextAddress then tries each address in turn. Its readiness callback,
 * socketReady, either falls back to the next address or reports the connection. The timer,
 * resolver result, poll source and posted failure each capture attempt_ and a weak reference, and
 * teardown bumps attempt_, so events from an ended attempt or a destroyed socket are dropped.
 * Failures pass through fail, which tells the delegate and then disconnects.
 */
#include "platform/net/AsyncSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Check.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"

namespace platform {

namespace {

// Writes the port in network byte order into the family's own field; a storage of any other family
// is left as it is.
void setPort(sockaddr_storage& storage, std::uint16_t port) {
    if (storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(port);
    else if (storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(port);
}

void setPorts(std::vector<HostResolver::Address>& addresses, std::uint16_t port) {
    for (auto& a : addresses) setPort(a.storage, port);
}

}  // namespace

// The constructor is private, so every socket is owned by a shared_ptr, which shared_from_this and
// weak_from_this below rely on.
std::shared_ptr<AsyncSocket> AsyncSocket::create(std::weak_ptr<AsyncSocketDelegate> delegate) {
    return std::shared_ptr<AsyncSocket>(new AsyncSocket(std::move(delegate)));
}

AsyncSocket::AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate) : delegate_(std::move(delegate)) {}

AsyncSocket::~AsyncSocket() { teardown(); }

std::string AsyncSocket::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return format("<AsyncSocket %s %@:%d>", buf, host_, port_);
}

bool AsyncSocket::connectToHost(const std::string& host, std::uint16_t port, double timeoutSeconds,
                                std::string* error) {
    auto refuse = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    VELMORA_CHECK(RunLoop::isMainThread());
    if (state_ != State::Idle) return refuse("the socket is already connecting or connected; disconnect first");
    if (host.empty()) return refuse("no host to connect to");
    // Holds the socket alive while the delegate runs, since socketWillConnect could drop the
    // owner's last reference.
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock(); delegate && !delegate->socketWillConnect(*this))
        return refuse("the connection was cancelled by the delegate");

    host_ = host;
    port_ = port;
    addresses_.clear();
    nextAddress_ = 0;
    // The timer starts before resolution, so the time limit covers the lookup as well as every
    // address tried.
    startTimeout(timeoutSeconds);

    // A literal address needs no lookup; a name is resolved on a thread of its own.
    if (HostResolver::lookUp(host, AI_NUMERICHOST, addresses_) != 0) {
        state_ = State::Resolving;
        resolveInBackground();
        return true;
    }
    setPorts(addresses_, port);
    state_ = State::Connecting;
    // Even when no address could start, the call returns true and the failure arrives later
    // through failLater, carrying the last address's error.
    if (!connectNextAddress()) failLater(lastError_);
    return true;
}

void AsyncSocket::startTimeout(double seconds) {
    if (seconds <= 0) return;
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    auto attempt = attempt_;
    timer_ = Timer::scheduledTimer(
        seconds, false,
        [weak, attempt] {
            if (auto self = weak.lock()) self->timedOut(attempt);
        },
        RunLoopMode::Common);
}

void AsyncSocket::resolveInBackground() {
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    HostResolver::resolve(host_, weak,
                          [weak, attempt = attempt_](std::vector<Address> addresses, const std::string& error) {
                              // The socket may be gone by now, or on another attempt.
                              if (auto self = weak.lock()) self->didResolve(attempt, std::move(addresses), error);
                          });
}

void AsyncSocket::didResolve(std::uint64_t attempt, std::vector<Address> addresses, const std::string& error) {
    // A result for an earlier attempt, or one arriving after a failure or disconnect, is ignored.
    if (attempt != attempt_ || state_ != State::Resolving) return;
    if (!error.empty() || addresses.empty()) {
        fail(error.empty() ? format("cannot resolve %@: no address", host_) : error);
        return;
    }
    addresses_ = std::move(addresses);
    setPorts(addresses_, port_);
    nextAddress_ = 0;
    state_ = State::Connecting;
    if (!connectNextAddress()) fail(lastError_);
}

bool AsyncSocket::connectNextAddress() {
    VELMORA_CHECK(state_ == State::Connecting && fd_ < 0);
    // A failing socket() or connect() records lastError_ and moves on, so only the last failure is
    // reported; nextAddress_ advances before the attempt, so socketReady can resume with the
    // following address.
    while (nextAddress_ < addresses_.size()) {
        const Address& a = addresses_[nextAddress_++];
        fd_ = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError_ = format("cannot create a socket: %s", std::strerror(errno));
            continue;
        }
        int rc;
        do {
            rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0 || errno == EINPROGRESS) {
            // Writable once the handshake has finished, either way.
            std::weak_ptr<AsyncSocket> weak = weak_from_this();
            auto attempt = attempt_;
            source_ = RunLoop::main().addSource(fd_, POLLOUT, [weak, attempt](short) {
                if (auto self = weak.lock()) self->socketReady(attempt);
            });
            return true;
        }
        lastError_ = format("connect to %@:%d failed: %s", host_, port_, std::strerror(errno));
        closeSocket();
    }
    return false;
}

void AsyncSocket::failLater(const std::string& error) {
    // Failures are reported on the loop, never from inside connectToHost.
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    DispatchQueue::main().async([weak, attempt = attempt_, error] {
        if (auto self = weak.lock(); self && self->attempt_ == attempt) self->fail(error);
    });
}

void AsyncSocket::socketReady(std::uint64_t attempt) {
    // The attempt, state and descriptor checks drop readiness reported for a closed or superseded
    // attempt.
    if (attempt != attempt_ || state_ != State::Connecting || fd_ < 0) return;
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the outcome of the non-blocking connect; when getsockopt itself fails, its
    // errno is used instead.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
        lastError_ = format("connect to %@:%d failed: %s", host_, port_, std::strerror(err));
        closeSocket();
        // A refused or unreachable address falls back to the next one; the failure is reported
        // only when none is left.
        if (!connectNextAddress()) fail(lastError_);
        return;
    }
    auto self = shared_from_this();
    // The source is removed so the loop stops polling the now writable descriptor; fd_ itself
    // stays open for the connection.
    RunLoop::main().removeSource(source_);
    source_ = 0;
    if (timer_) timer_->invalidate();
    timer_.reset();
    state_ = State::Connected;
    if (auto delegate = delegate_.lock()) delegate->didConnectToHost(*this, host_, port_);
}

void AsyncSocket::timedOut(std::uint64_t attempt) {
    if (attempt != attempt_ || (state_ != State::Resolving && state_ != State::Connecting)) return;
    fail(format("connect to %@:%d timed out", host_, port_));
}

void AsyncSocket::fail(const std::string& error) {
    if (state_ != State::Resolving && state_ != State::Connecting) return;
    auto self = shared_from_this();  // the delegate may drop its last reference
    lastError_ = error;
    // The attempt number is saved so that a disconnect or new connectToHost made by the delegate
    // is not undone by the disconnect below.
    auto attempt = attempt_;
    if (auto delegate = delegate_.lock()) delegate->willDisconnectWithError(*this, error);
    // The delegate may have disconnected or restarted us from its callback.
    if (attempt == attempt_) disconnect();
}

void AsyncSocket::disconnect() {
    // Teardown happens at once, but socketDidDisconnect is posted so it never runs inside the
    // caller's own call; a socket destroyed before then sends nothing.
    if (state_ == State::Idle) return;
    teardown();
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate_.lock()) delegate->socketDidDisconnect(*self);
    });
}

void AsyncSocket::closeSocket() {
    // Can be called again with nothing open: the source id and descriptor are reset to 0 and -1.
    if (source_) RunLoop::main().removeSource(source_);
    source_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AsyncSocket::teardown() {
    // Bumping attempt_ turns every pending timer, resolver result, poll callback and posted
    // failure of this attempt into a no-op.
    ++attempt_;
    state_ = State::Idle;
    if (timer_) timer_->invalidate();
    timer_.reset();
    closeSocket();
    addresses_.clear();
    nextAddress_ = 0;
}

}  // namespace platform
