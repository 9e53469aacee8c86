#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// A program started with a pipe to its standard input and one from its standard output, for
// tests and benchmarks that drive the real `velmora` by driver commands. Ended (SIGTERM) when
// dropped while still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Standard error goes to `errorFile` when one is given (else it is shared with ours); the
    // environment is ours with `environment` ("NAME=value") added over it.
    bool start(const std::vector<std::string>& argv, const std::string& errorFile = {},
               const std::vector<std::string>& environment = {});
    pid_t pid() const { return pid_; }

    bool send(const std::string& line) const;
    void closeInput();
    // The next line of output, or none when none comes within the time or the output ends.
    std::optional<std::string> readLine(double seconds);
    // Sends a driver command and collects its output up to its answer ("ok" or "error: ..."),
    // the answer last.
    std::vector<std::string> command(const std::string& line, double seconds = 20);
    // The exit status once the program has ended within the time (128 + signal when killed).
    std::optional<int> waitExit(double seconds);

    // A program on the PATH.
    static std::optional<std::string> findProgram(const std::string& name);

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
    std::optional<int> exitStatus_;
};

}  // namespace velmora::test
