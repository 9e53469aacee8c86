/*
 * Holds sockets on one thread until their requests are whole. admit queues a socket in admitted_
 * under the mutex and writes the eventfd; run moves admitted_ into its own list, polls the eventfd
 * together with each held socket, and reads with readFrom. A socket goes to ready_ when readFrom
 * says so or its deadline has passed. On stopping, run moves what it holds back into admitted_,
 * and the destructor closes those sockets after the join.
 */
#include "tests/support/RequestGate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/foundation/Text.h"

namespace velmora::test {

RequestGate::RequestGate(std::size_t readLimit, std::size_t bodyLimit, Ready ready)
    : readLimit_(readLimit), bodyLimit_(bodyLimit), ready_(std::move(ready)) {
    // The eventfd is a counter: each write adds to it and one read empties it, so many wakes
    // collapse into one. Non-blocking, so the read after a poll woken only by a socket returns at
    // once.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("cannot make the request gate's wake-up");
    thread_ = std::thread([this] { run(); });
}

RequestGate::~RequestGate() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    // The join comes first, because run moves its held sockets into admitted_ as it stops.
    thread_.join();
    for (const Arrival& a : admitted_) ::close(a.socket);
    ::close(wakeFd_);
}

void RequestGate::admit(int socket, Clock::time_point deadline) {
    {
        std::lock_guard lock(mutex_);
        admitted_.push_back({socket, {}, deadline});
    }
    wake();
}

void RequestGate::wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

bool RequestGate::isWhole(std::string_view bytes, std::size_t bodyLimit) {
    // As cpp-httplib reads a head: the request line, then header lines up to an empty one.
    const auto firstLine = bytes.find('\n');
    if (firstLine == std::string_view::npos) return false;
    // For "GET / HTTP/1.1\r\nHost: x\r\n\r\n" firstLine is 15 and emptyLine 24, so headers hold
    // "Host: x\r\n" and the body starts at emptyLine + 3 = 27.
    const auto emptyLine = bytes.find("\n\r\n", firstLine);
    if (emptyLine == std::string_view::npos) return false;
    std::string_view headers = bytes.substr(firstLine + 1, emptyLine - firstLine);
    int lengths = 0;
    std::string_view length;
    while (!headers.empty()) {
        const auto end = headers.find('\n');
        const std::string_view line = headers.substr(0, end);
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 1);
        const auto colon = line.find(':');
        const std::string lowerName = platform::asciiLowercase(line.substr(0, colon));
        // These heads are answered from the head alone, so there is nothing more to wait for.
        if (lowerName == "transfer-encoding" || lowerName == "expect") return true;
        if (lowerName == "content-length" && colon != std::string_view::npos) {
            ++lengths;
            length = platform::trimmed(line.substr(colon + 1), " \t\r");
        }
    }
    // Anything but exactly one all-digit length counts as whole; at most 18 digits keeps
    // std::stoull within range.
    if (lengths != 1 || length.empty() || length.size() > 18 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    const std::size_t declared = std::stoull(std::string(length));
    // With bodyLimit 8192, a declared 10000 is whole at once; a declared 5 with emptyLine 24 needs
    // 32 bytes.
    return declared > bodyLimit || bytes.size() >= emptyLine + 3 + declared;
}

bool RequestGate::readFrom(Arrival& a) const {
    char buffer[4096];
    for (;;) {
        // The room left keeps a.bytes from ever growing past readLimit_.
        const std::size_t room = std::min(sizeof buffer, readLimit_ - a.bytes.size());
        const ssize_t got = ::recv(a.socket, buffer, room, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        // Nothing more to read for now: the socket is handed on only if its request is already
        // whole.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return isWhole(a.bytes, bodyLimit_);
        if (got <= 0) return true;  // the end, or an error: the worker meets it too
        a.bytes.append(buffer, static_cast<std::size_t>(got));
        if (a.bytes.size() >= readLimit_ || isWhole(a.bytes, bodyLimit_)) return true;
    }
}

void RequestGate::run() {
    std::vector<Arrival> held;
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                // Left for the destructor to close.
                std::move(held.begin(), held.end(), std::back_inserter(admitted_));
                return;
            }
            std::move(admitted_.begin(), admitted_.end(), std::back_inserter(held));
            admitted_.clear();
        }
        // Slot 0 is the eventfd, so held[i] pairs with polled[i + 1].
        polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
        auto soonest = Clock::time_point::max();
        for (const Arrival& a : held) {
            polled.push_back({a.socket, POLLIN, 0});
            soonest = std::min(soonest, a.deadline);
        }
        int timeout = -1;
        if (!held.empty()) {
            // Rounding up keeps poll from waking just before the soonest deadline; a deadline
            // already past gives 0, and with nothing held the timeout stays -1, waiting only for a
            // wake.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) continue;
        // Empties the wake counter; when no wake came, the read fails with EAGAIN and changes
        // nothing.
        std::uint64_t wakes = 0;
        (void)!::read(wakeFd_, &wakes, sizeof wakes);

        const auto now = Clock::now();
        std::vector<Arrival> waiting;
        for (std::size_t i = 0; i < held.size(); ++i) {
            Arrival& a = held[i];
            // readFrom runs only for sockets that had an event, hang-ups and errors included; a
            // passed deadline hands a socket on even when its request is incomplete.
            const bool done = (polled[i + 1].revents != 0 && readFrom(a)) || now >= a.deadline;
            if (done)
                ready_(std::move(a));
            else
                waiting.push_back(std::move(a));
        }
        held = std::move(waiting);
    }
}

}  // namespace velmora::test
