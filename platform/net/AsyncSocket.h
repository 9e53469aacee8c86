#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/HostResolver.h"

namespace platform {

class AsyncSocket;

// What a socket reports to its owner. Every call arrives on the main run loop.
class AsyncSocketDelegate {
public:
    virtual ~AsyncSocketDelegate() = default;
    // Asked before an attempt starts; false cancels it.
    virtual bool socketWillConnect(AsyncSocket& sock) { return true; }
    virtual void didConnectToHost(AsyncSocket& sock, const std::string& host, std::uint16_t port) {}
    // The attempt failed: refused, unreachable, unresolvable or timed out.
    virtual void willDisconnectWithError(AsyncSocket& sock, const std::string& error) {}
    // A started attempt or connection has ended (after a failure or disconnect()).
    virtual void socketDidDisconnect(AsyncSocket& sock) {}
};

// A TCP client socket driven by the main run loop: non-blocking connect, host names resolved
// off the main thread (one lookup per name at a time), the connect timeout on the loop's clock. It never reads or
// writes; it only connects and closes. Create and use it on the main thread.
class AsyncSocket : public std::enable_shared_from_this<AsyncSocket> {
public:
    static std::shared_ptr<AsyncSocket> create(std::weak_ptr<AsyncSocketDelegate> delegate);
    // Closes whatever is open; no events follow.
    ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Returns at once. False (with a reason in `error`) when the attempt cannot start: a
    // socket already connecting or connected, no host, or the delegate said no. A timeout of
    // zero or less waits without limit.
    bool connectToHost(const std::string& host, std::uint16_t port, double timeoutSeconds, std::string* error);
    // Closes at once; when something was under way, socketDidDisconnect follows on the loop.
    void disconnect();

    bool isConnected() const { return state_ == State::Connected; }
    bool isDisconnected() const { return state_ == State::Idle; }
    const std::string& connectedHost() const { return host_; }
    std::uint16_t connectedPort() const { return port_; }
    std::string description() const;

private:
    enum class State { Idle, Resolving, Connecting, Connected };
    using Address = HostResolver::Address;

    explicit AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate);

    void startTimeout(double seconds);
    void resolveInBackground();
    void didResolve(std::uint64_t attempt, std::vector<Address> addresses, const std::string& error);
    // Tries the remaining addresses until one is under way; false when none is left.
    bool connectNextAddress();
    void failLater(const std::string& error);
    void socketReady(std::uint64_t attempt);
    void timedOut(std::uint64_t attempt);
    void fail(const std::string& error);
    void closeSocket();
    void teardown();

    std::weak_ptr<AsyncSocketDelegate> delegate_;
    State state_ = State::Idle;
    std::uint64_t attempt_ = 0;  // changes whenever an attempt ends, so stale events are dropped
    std::string host_;
    std::uint16_t port_ = 0;
    std::vector<Address> addresses_;
    size_t nextAddress_ = 0;
    std::string lastError_;
    int fd_ = -1;
    RunLoop::SourceId source_ = 0;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform
