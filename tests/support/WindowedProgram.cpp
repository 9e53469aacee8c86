/*
 * Launches a program under xvfb-run through a small shell script. The script records the program's
 * process id, display and X authority file in a file in the work folder, and that file is then
 * read to drive the program's window with xdotool. Until the script has run there is no record, so
 * programPid gives nullopt and xdo and windowId give empty strings.
 */
#include "tests/support/WindowedProgram.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace velmora::test {

bool WindowedProgram::available() {
    return ChildProcess::findProgram("xvfb-run") && ChildProcess::findProgram("xdotool");
}

bool WindowedProgram::start(const std::string& program, const std::string& workDir) {
    auto xvfbRun = ChildProcess::findProgram("xvfb-run");
    if (!xvfbRun) return false;
    // Notes the process id and the display, then becomes the program.
    std::string launcher = workDir + "/launch-windowed.sh";
    {
        std::ofstream out(launcher);
        // Writing to a temporary name and then renaming means a reader sees either no file or a
        // whole line. exec keeps the shell's process id, so $$ is the program's own.
        out << "#!/bin/sh\ninfo=\"$1\"; shift\n"
               "echo \"$$ $DISPLAY $XAUTHORITY\" > \"$info.tmp\" && mv \"$info.tmp\" \"$info\"\n"
               "exec \"$@\"\n";
    }
    ::chmod(launcher.c_str(), 0755);
    infoFile_ = workDir + "/windowed-display.txt";
    return child_.start(
        {*xvfbRun, "-a", "-s", "-screen 0 1280x1280x24", launcher, infoFile_, program, "--script", "/dev/stdin"},
        workDir + "/windowed-stderr.txt",
        // A virtual display has no session bus; without this the bus library
        // tries to start one for it.
        {"DBUS_SESSION_BUS_ADDRESS=disabled:"});
}

std::vector<std::string> WindowedProgram::displayInfo() const {
    std::ifstream in(infoFile_);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

std::optional<pid_t> WindowedProgram::programPid() const {
    auto info = displayInfo();
    if (info.empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(info[0]));
}

std::string WindowedProgram::xdo(const std::vector<std::string>& arguments) const {
    auto info = displayInfo();
    auto xdotool = ChildProcess::findProgram("xdotool");
    if (info.size() < 2 || !xdotool) return {};
    std::string cmd = "DISPLAY='" + info[1] + "'";
    // A third field appears only when XAUTHORITY was non-empty, since the script separates the
    // fields with spaces and the reader splits on whitespace.
    if (info.size() > 2) cmd += " XAUTHORITY='" + info[2] + "'";
    cmd += " timeout 30 " + *xdotool;
    for (const auto& a : arguments) cmd += " '" + a + "'";
    std::string output;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char chunk[256];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, p)) output.append(chunk, n);
        ::pclose(p);
    }
    return output;
}

std::string WindowedProgram::windowId(const std::string& title) const {
    std::string id = xdo({"search", "--sync", "--onlyvisible", "--name", title});
    // --sync makes xdotool wait until a matching window exists; only the first id in its output is
    // kept.
    return id.substr(0, id.find('\n'));
}

}  // namespace velmora::test
