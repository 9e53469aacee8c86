/*
 * Reads a descriptor through a main run-loop source, appends each chunk read to a buffer and hands
 * every complete line to the line handler, without its newline or a trailing carriage return. The
 * source callback holds the reader only weakly, so a destroyed reader is not called back. End of
 * file or a read error ends the reader once: the source is removed, any unterminated rest is
 * delivered as a last line, then the end handler runs.
 */
#include "platform/shell/InputReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::shared_ptr<InputReader> InputReader::start(int fd, bool owned, LineHandler onLine, EndHandler onEnd) {
    std::shared_ptr<InputReader> reader(new InputReader(fd, owned, std::move(onLine), std::move(onEnd)));
    std::weak_ptr<InputReader> weak = reader;
    // A weak capture keeps the run loop's source from owning the reader; when the last owner lets
    // go, the destructor removes the source.
    reader->source_ = RunLoop::main().addSource(fd, POLLIN, [weak](short) {
        if (auto self = weak.lock()) self->readable();
    });
    return reader;
}

InputReader::InputReader(int fd, bool owned, LineHandler onLine, EndHandler onEnd)
    : fd_(fd), owned_(owned), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {}

InputReader::~InputReader() {
    stop();
    if (owned_ && fd_ >= 0) ::close(fd_);
}

void InputReader::stop() {
    if (source_) RunLoop::main().removeSource(source_);
    source_ = 0;
}

void InputReader::readable() {
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    // An interrupted or not-ready read waits for the next readiness report; zero bytes or any
    // other error finishes.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        finish();
        return;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    emitLines();
}

void InputReader::emitLines() {
    size_t start = 0;
    for (size_t nl; (nl = buffer_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = buffer_.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The handler may stop this reader; keep it alive until the loop is done.
        auto self = shared_from_this();
        onLine_(line);
        // When the handler stopped the reader without finishing it, the buffer is consumed through
        // this line only, and any later lines stay in the buffer undelivered.
        if (!source_ && !finished_) {
            buffer_.erase(0, nl + 1);
            return;
        }
    }
    buffer_.erase(0, start);
}

void InputReader::finish() {
    if (finished_) return;
    stop();
    finished_ = true;
    // A last line without its newline still counts.
    if (!buffer_.empty()) {
        std::string line;
        line.swap(buffer_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        onLine_(line);
    }
    if (onEnd_) onEnd_();
}

}  // namespace platform
