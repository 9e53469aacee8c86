#pragma once

#include <vector>

namespace velmora::test {

// A TCP listener on 127.0.0.1 at an ephemeral port (or one the test chooses), standing in for
// a game server. It never accepts on its own; tests accept, or fill its queue so that a
// connect neither succeeds nor fails. Closes everything in the destructor.
class LocalTcpListener {
public:
    struct AtPort {
        int port;
    };

    explicit LocalTcpListener(int backlog = 16);
    // Listens at a chosen port: a server that was refused there before opens.
    explicit LocalTcpListener(AtPort at, int backlog = 16);
    ~LocalTcpListener();
    LocalTcpListener(const LocalTcpListener&) = delete;
    LocalTcpListener& operator=(const LocalTcpListener&) = delete;

    int port() const { return port_; }
    bool isListening() const { return fd_ >= 0; }

    // The next queued connection, waiting up to `realTimeout` seconds; -1 when none came.
    // The listener owns the descriptor.
    int accept(double realTimeout = 5.0);
    // Reads an accepted connection until the peer closes it (or `realTimeout` passes):
    // the number of bytes the peer sent, or -1 when it did not close in time.
    static long bytesUntilClosed(int fd, double realTimeout = 5.0);

    // Connects clients without accepting them until one stays pending: from then on a
    // connect to this listener gets no answer. False when the queue never filled.
    bool fillBacklog();

    // Stops listening: later connects are refused.
    void close();

    // A port on 127.0.0.1 where nothing listens.
    static int refusedPort();
    // Descriptors open in this process (entries of /proc/self/fd).
    static int openDescriptorCount();

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> owned_;
};

}  // namespace velmora::test
