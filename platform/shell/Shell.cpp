/*
 * Parses the command line and runs a launched application until its loop ends. run opens a desktop
 * window unless headless, falling back to headless when none can be opened, opens the script if
 * one is given, launches the application, then connects an InputReader to a CommandDriver whose
 * quit handler stops the window and the main run loop. After the loop returns, the reader is
 * stopped and the delegate is told the application will terminate.
 */
#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/shell/CommandDriver.h"
#include "platform/shell/DesktopWindow.h"
#include "platform/shell/InputReader.h"
#include "platform/ui/Application.h"

namespace platform {

std::string Shell::usage() { return "usage: velmora [--headless] [--script FILE]"; }

std::optional<Shell::Options> Shell::parseArguments(int argc, const char* const* argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--script") {
            // A trailing "--script" with nothing after it, as in "velmora --script", is a usage
            // error.
            if (i + 1 >= argc) {
                error = "--script needs a file";
                return std::nullopt;
            }
            options.script = argv[++i];
        } else {
            error = "unknown argument: " + argument;
            return std::nullopt;
        }
    }
    return options;
}

int Shell::run(const Options& options, Application& application) {
    std::unique_ptr<DesktopWindow> desktop;
    if (!options.headless) {
        std::string reason;
        std::string title = Bundle::main().infoString("CFBundleDisplayName");
        desktop = DesktopWindow::open(title.empty() ? "Velmora" : title, &reason);
        if (!desktop) DebugConsole::log("No desktop window (" + reason + "); running headless");
    }

    int fd = STDIN_FILENO;
    if (options.script) {
        // A script that cannot be opened ends the run with status 2 before the application is
        // launched.
        fd = ::open(options.script->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::cerr << "velmora: cannot open script " << *options.script << std::endl;
            return 2;
        }
    }

    application.launch();

    RunLoop& loop = RunLoop::main();
    std::shared_ptr<CommandDriver> driver;
    std::shared_ptr<InputReader> reader;
    // In the window, commands come only from a script; headless, from the script or standard
    // input, and the application ends with them.
    if (!desktop || options.script) {
        driver = CommandDriver::create(std::cout);
        // Headless, the end of the commands quits; in the window, the window keeps running once
        // the script is done.
        driver->setQuitAtEndOfInput(!desktop);
        DesktopWindow* window = desktop.get();
        driver->setQuitHandler([window, &loop] {
            if (window) window->stop();
            loop.stop();
        });
        // The reader's handlers hold the driver weakly, so lines or an end of input arriving after
        // the driver is gone are dropped.
        std::weak_ptr<CommandDriver> weak = driver;
        reader = InputReader::start(
            fd, options.script.has_value(),
            [weak](const std::string& line) {
                if (auto d = weak.lock()) d->submit(line);
            },
            [weak] {
                if (auto d = weak.lock()) d->endOfInput();
            });
    }

    if (desktop) {
        desktop->run();
    } else {
        loop.run();
    }
    // Stopping the reader here keeps further lines from reaching the driver after the loop has
    // ended.
    if (reader) reader->stop();
    if (auto delegate = application.delegate()) delegate->applicationWillTerminate(application);
    return 0;
}

}  // namespace platform
