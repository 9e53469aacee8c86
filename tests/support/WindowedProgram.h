#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace velmora::test {

// A program in a desktop window on a virtual display of its own (xvfb-run), reading driver
// commands from its standard input (`--script /dev/stdin`), with xdotool to click into it.
class WindowedProgram {
public:
    // Whether xvfb-run and xdotool are installed.
    static bool available();

    // Starts `program` under a fresh virtual display; `workDir` holds the helper files and
    // what the program writes to standard error.
    bool start(const std::string& program, const std::string& workDir);
    ChildProcess& process() { return child_; }

    // The program's own process (not xvfb-run's), once it runs.
    std::optional<pid_t> programPid() const;
    // Runs xdotool on the program's display (given up after 30 seconds); answers its output.
    std::string xdo(const std::vector<std::string>& arguments) const;
    // The id of the program's window, waiting for it to show.
    std::string windowId(const std::string& title) const;

private:
    std::vector<std::string> displayInfo() const;

    ChildProcess child_;
    std::string infoFile_;
};

}  // namespace velmora::test
