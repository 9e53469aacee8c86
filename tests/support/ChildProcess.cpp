/*
 * Runs a child program under posix_spawn with pipes for its input and output, and reads its output
 * line by line through a buffer with poll deadlines. It reaps the child with a process descriptor
 * plus a non-blocking waitpid. The exit status is cached once seen, so later waits return it and
 * the destructor signals only a child not yet reaped.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string_view>

extern char** environ;

namespace velmora::test {

namespace {
using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point deadlineIn(double seconds) {
    return SteadyClock::now() +
           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

ChildProcess::~ChildProcess() {
    // The pipes close first, so a child reading its input sees end of input. SIGKILL follows only
    // if SIGTERM has not ended the child within 10 seconds.
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
    if (pid_ > 0 && !exitStatus_) {
        ::kill(pid_, SIGTERM);
        if (!waitExit(10)) {
            ::kill(pid_, SIGKILL);
            waitExit(10);
        }
    }
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& errorFile,
                         const std::vector<std::string>& environment) {
    int in[2], out[2];
    // O_CLOEXEC keeps every pipe end out of the child after exec; dup2 onto standard input and
    // output gives the child copies without the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    env.reserve(environment.size());
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    // Added entries come first. An inherited entry is dropped when its NAME= part matches an added
    // one, so "LANG=C" replaces our LANG.
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& added : environment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == added.substr(0, added.find('=') + 1);
        if (!replaced) env.push_back(*e);
    }
    env.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path, as findProgram gives.
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    // On failure the pid stays -1, so the destructor sends no signal.
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

bool ChildProcess::send(const std::string& line) const {
    if (toChild_ < 0) return false;
    std::string data = line + "\n";
    // A single write; a partial write counts as failure.
    return ::write(toChild_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

void ChildProcess::closeInput() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
}

std::optional<std::string> ChildProcess::readLine(double seconds) {
    auto deadline = deadlineIn(seconds);
    while (true) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        // The time left is recomputed on each pass. A poll timeout or interruption loops back to
        // this check, which ends the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0 || fromChild_ < 0) return std::nullopt;
        pollfd p{fromChild_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
        // End of output or a read error ends reading; an unterminated last fragment stays in
        // buffer_ and is never returned.
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

std::vector<std::string> ChildProcess::command(const std::string& line, double seconds) {
    std::vector<std::string> lines;
    if (!send(line)) return lines;
    while (auto next = readLine(seconds)) {
        lines.push_back(*next);
        // rfind at position 0 is a prefix test. A timeout before the answer returns the lines that
        // came so far.
        if (*next == "ok" || next->rfind("error: ", 0) == 0) break;
    }
    return lines;
}

std::optional<int> ChildProcess::waitExit(double seconds) {
    if (exitStatus_) return exitStatus_;
    if (pid_ <= 0) return std::nullopt;
    // A process descriptor becomes readable when the process ends.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(seconds * 1000));
        ::close(pidfd);
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    // A child killed by SIGTERM (15) reports 128 + 15 = 143.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitStatus_;
}

std::optional<std::string> ChildProcess::findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir;
        candidate.append("/").append(name);
        // The first PATH entry holding an executable of that name wins; an empty PATH finds
        // nothing.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace velmora::test
