#pragma once

#include <optional>
#include <string>

namespace platform {

class Application;

// Runs a launched application: in a desktop window when a display is available and not
// headless, else headless with the command driver on standard input or a script; in the
// window, a script given drives it too.
class Shell {
public:
    struct Options {
        bool headless = false;
        std::optional<std::string> script;
    };

    // velmora [--headless] [--script FILE]; none with the reason on bad usage.
    static std::optional<Options> parseArguments(int argc, const char* const* argv, std::string& error);
    static std::string usage();

    // Launches the application (its delegate must be set) and runs it until it ends; answers
    // the process's exit status.
    static int run(const Options& options, Application& application);
};

}  // namespace platform
