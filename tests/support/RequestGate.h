#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::test {

// Holds accepted connections in one thread until each request has arrived whole, so that a
// client that sends slowly costs a socket and a buffer, not a worker. A connection is handed on
// with the bytes read so far once its request is whole, it reaches `readLimit` bytes, the client
// stops sending (end or error) or its deadline passes: the worker then reads it on from there
// and meets the same end it would have met reading all along.
class RequestGate {
public:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        int socket = -1;
        std::string bytes;  // read so far
        Clock::time_point deadline;
    };
    // Called on the gate's thread; takes over the socket.
    using Ready = std::function<void(Arrival)>;

    RequestGate(std::size_t readLimit, std::size_t bodyLimit, Ready ready);
    // Closes the connections still held.
    ~RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Takes over `socket`, whose whole request is due by `deadline`.
    void admit(int socket, Clock::time_point deadline);
    // Whether `bytes` hold a whole request: the head, and the body that its single plain
    // Content-Length declares when that is at most `bodyLimit`. A head that declares its body
    // any other way (chunked, "Expect: 100-continue", a larger or doubtful length) is whole by
    // itself, as it is answered from the head.
    static bool isWhole(std::string_view bytes, std::size_t bodyLimit);

private:
    void run();
    // Reads what `a` has to give; true when it is to be handed on.
    bool readFrom(Arrival& a) const;
    void wake() const;

    std::size_t readLimit_;
    std::size_t bodyLimit_;
    Ready ready_;
    int wakeFd_ = -1;
    std::mutex mutex_;  // admitted_ and stopping_
    std::vector<Arrival> admitted_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmora::test
