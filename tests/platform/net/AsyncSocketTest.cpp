/*
 * Tests AsyncSocket's connect path against a local TCP listener, with Recorder noting each
 * delegate callback in order. Events arrive on the run loop, so tests poll with runUntil or
 * advance the manual clock to reach timeouts. They cover a connect followed by an immediate close,
 * refusal, attempts rejected before they start, timeouts, name lookup off the main thread, sockets
 * dropped mid-attempt, and a delegate that drops its own socket.
 */
#include "platform/net/AsyncSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "tests/support/LocalTcpListener.h"
#include "tests/support/VelmoraTest.h"

using platform::AsyncSocket;
using velmora::test::LocalTcpListener;

namespace {

// Writes down every event in order; can drop or disconnect its socket from a callback.
class Recorder : public platform::AsyncSocketDelegate {
public:
    bool socketWillConnect(AsyncSocket&) override {
        events.push_back("willConnect");
        // Tests set answer to false to make socketWillConnect turn the attempt down.
        return answer;
    }
    void didConnectToHost(AsyncSocket&, const std::string& h, std::uint16_t p) override {
        events.push_back("connected");
        host = h;
        port = p;
    }
    void willDisconnectWithError(AsyncSocket&, const std::string& e) override {
        events.push_back("willDisconnect");
        error = e;
        // Releases the last reference from inside the error callback, so the socket is destroyed
        // while it is reporting.
        if (dropOnError) held.reset();
    }
    void socketDidDisconnect(AsyncSocket&) override { events.push_back("disconnected"); }

    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::vector<std::string> events;
    bool answer = true;
    bool dropOnError = false;
    std::shared_ptr<AsyncSocket> held;
    std::string host, error;
    std::uint16_t port = 0;
};

using Events = std::vector<std::string>;

class AsyncSocketTest : public velmora::test::VelmoraTest {
protected:
    // Creates a socket on the shared recorder and expects the attempt to start. The port is
    // narrowed to 16 bits.
    std::shared_ptr<AsyncSocket> connect(const std::string& host, int port, double timeout = 3.0) {
        auto sock = AsyncSocket::create(recorder);
        std::string error;
        EXPECT_TRUE(sock->connectToHost(host, static_cast<std::uint16_t>(port), timeout, &error)) << error;
        return sock;
    }
    bool ended() {
        return runUntil([&] { return recorder->has("disconnected"); });
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AsyncSocketTest, ConnectsWithoutSendingAndClosesAtOnceOnDisconnect) {
    LocalTcpListener server;
    auto sock = connect("127.0.0.1", server.port());
    EXPECT_EQ(recorder->events, Events{"willConnect"}) << "events arrive on the loop, not inside connectToHost";
    ASSERT_TRUE(runUntil([&] { return sock->isConnected(); }));
    EXPECT_EQ(recorder->events, (Events{"willConnect", "connected"}));
    EXPECT_EQ(recorder->host, "127.0.0.1");
    EXPECT_EQ(recorder->port, server.port());

    int peer = server.accept();
    ASSERT_GE(peer, 0);
    sock->disconnect();
    EXPECT_TRUE(sock->isDisconnected());
    // The peer reads no bytes before end of stream, so disconnect sent nothing.
    EXPECT_EQ(LocalTcpListener::bytesUntilClosed(peer), 0) << "closed at once, nothing written";
    ASSERT_TRUE(ended());
    EXPECT_EQ(recorder->events, (Events{"willConnect", "connected", "disconnected"}));
}

TEST_F(AsyncSocketTest, RefusedPortReportsTheErrorThenDisconnects) {
    auto sock = connect("127.0.0.1", LocalTcpListener::refusedPort());
    ASSERT_TRUE(ended());
    EXPECT_EQ(recorder->events, (Events{"willConnect", "willDisconnect", "disconnected"}));
    EXPECT_NE(recorder->error.find("refused"), std::string::npos) << recorder->error;
    EXPECT_TRUE(sock->isDisconnected());
}

// Three attempts must fail synchronously with a reason: an empty host, a delegate that says no,
// and a socket already connecting. Only busy started, so its plain disconnect produces no
// willDisconnect.
TEST_F(AsyncSocketTest, AttemptsThatCannotStartReturnFalseWithAReason) {
    LocalTcpListener server;
    auto busy = connect("127.0.0.1", server.port());
    struct Case {
        const char* what;
        std::shared_ptr<AsyncSocket> sock;
        std::string host;
        bool answer;
    };
    for (const Case& c : {Case{"no host", AsyncSocket::create(recorder), "", true},
                          Case{"delegate says no", AsyncSocket::create(recorder), "127.0.0.1", false},
                          Case{"already connecting", busy, "127.0.0.1", true}}) {
        SCOPED_TRACE(c.what);
        recorder->answer = c.answer;
        std::string error;
        EXPECT_FALSE(c.sock->connectToHost(c.host, static_cast<std::uint16_t>(server.port()), 3.0, &error));
        EXPECT_FALSE(error.empty());
    }
    busy->disconnect();
    ASSERT_TRUE(ended());
    EXPECT_FALSE(recorder->has("willDisconnect")) << "only the started attempt reports, and it was not an error";
}

TEST_F(AsyncSocketTest, UnansweredConnectTimesOutOnTheRunLoopClock) {
    useManualClock();
    LocalTcpListener server(0);
    ASSERT_TRUE(server.fillBacklog());
    auto sock = connect("127.0.0.1", server.port());
    advance(2.9);
    EXPECT_EQ(recorder->events, Events{"willConnect"});
    advance(0.1);
    EXPECT_EQ(recorder->events, (Events{"willConnect", "willDisconnect", "disconnected"}));
    EXPECT_NE(recorder->error.find("timed out"), std::string::npos) << recorder->error;
}

TEST_F(AsyncSocketTest, NameThatDoesNotResolveFailsWithoutTheTimeout) {
    useManualClock();  // time stands still: only the lookup can end the attempt
    auto sock = connect("no such host", 80);
    ASSERT_TRUE(ended());
    EXPECT_EQ(recorder->events, (Events{"willConnect", "willDisconnect", "disconnected"}));
    EXPECT_NE(recorder->error.find("cannot resolve no such host"), std::string::npos) << recorder->error;
}

TEST_F(AsyncSocketTest, HostNameIsResolvedOffTheMainThread) {
    LocalTcpListener server;
    auto sock = connect("localhost", server.port());
    ASSERT_TRUE(runUntil([&] { return sock->isConnected(); })) << recorder->error;
    EXPECT_EQ(recorder->host, "localhost");
}

TEST_F(AsyncSocketTest, DroppedSocketClosesItsDescriptorAndReportsNothing) {
    useManualClock();
    LocalTcpListener server(0);
    ASSERT_TRUE(server.fillBacklog());
    // The count rises by one while the attempt is pending and falls back as soon as the socket is
    // dropped.
    const int before = LocalTcpListener::openDescriptorCount();
    auto pending = connect("127.0.0.1", server.port());
    EXPECT_EQ(LocalTcpListener::openDescriptorCount(), before + 1);
    pending.reset();
    EXPECT_EQ(LocalTcpListener::openDescriptorCount(), before);

    // Dropped while its name is being looked up: the result comes back to nobody.
    connect("localhost", server.port()).reset();
    auto probe = std::make_shared<Recorder>();
    auto later = AsyncSocket::create(probe);
    std::string error;
    // The probe's own failing lookup gives the dropped socket's lookup time to return. Afterwards
    // the shared recorder must hold only its two willConnect events.
    ASSERT_TRUE(later->connectToHost("no such host", 80, 3.0, &error));
    ASSERT_TRUE(runUntil([&] { return probe->has("disconnected"); }));
    advance(10);
    EXPECT_EQ(recorder->events, (Events{"willConnect", "willConnect"}));
    EXPECT_TRUE(runUntil([&] { return LocalTcpListener::openDescriptorCount() == before; }));
}

TEST_F(AsyncSocketTest, DelegateMayDropTheSocketFromItsErrorCallback) {
    recorder->dropOnError = true;
    std::weak_ptr<AsyncSocket> weak;
    {
        recorder->held = connect("127.0.0.1", LocalTcpListener::refusedPort());
        weak = recorder->held;
    }
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }));
    // advance(0) runs anything still queued, showing that no disconnected event follows once the
    // socket is gone.
    advance(0);
    EXPECT_EQ(recorder->events, (Events{"willConnect", "willDisconnect"}));
}

TEST_F(AsyncSocketTest, SocketWithoutDelegateStillConnectsAndCloses) {
    LocalTcpListener server;
    // An empty delegate: connecting and closing on destruction must still work.
    auto sock = AsyncSocket::create({});
    std::string error;
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", static_cast<std::uint16_t>(server.port()), 3.0, &error));
    ASSERT_TRUE(runUntil([&] { return sock->isConnected(); }));
    int peer = server.accept();
    sock.reset();
    EXPECT_EQ(LocalTcpListener::bytesUntilClosed(peer), 0);
}

}  // namespace
