#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace platform {

// Reads lines from a file descriptor as a source of the main run loop, so each line is handled
// on the main thread between run-loop passes. The descriptor is never switched to
// non-blocking mode (standard input is shared with the terminal): each readiness report reads
// once, which does not block.
class InputReader : public std::enable_shared_from_this<InputReader> {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    using EndHandler = std::function<void()>;

    // Takes ownership of `fd` when `owned` (a script file), not of standard input.
    static std::shared_ptr<InputReader> start(int fd, bool owned, LineHandler onLine, EndHandler onEnd);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    void stop();
    bool isFinished() const { return finished_; }

private:
    InputReader(int fd, bool owned, LineHandler onLine, EndHandler onEnd);
    void readable();
    void emitLines();
    void finish();

    int fd_;
    bool owned_;
    LineHandler onLine_;
    EndHandler onEnd_;
    RunLoop::SourceId source_ = 0;
    std::string buffer_;
    bool finished_ = false;
};

}  // namespace platform
