#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class Renderer;
class View;
class Window;

// Drives the application by text commands, one a line, against the key window:
//   tap TEXT | tap X Y | nav left|right | swipe up|down|left|right | pull | type TEXT |
//   alert N | pick FILE | drag X1 Y1 X2 Y2 | wheel X Y STEPS | wait SECONDS | dump |
//   screenshot FILE.png | quit
// Each command answers "ok" or "error: ..." on the output (dump writes the tree first).
// Commands run on the main thread one at a time, each in a run-loop pass of its own, so what
// one command hands to the main queue has run before the next starts; commands that take time
// (wait, pull, swipe) go on over later passes while the run loop keeps running. Blank lines
// and lines starting with "#" are skipped.
class CommandDriver : public std::enable_shared_from_this<CommandDriver> {
public:
    using Done = std::function<void(const std::string& error)>;

    static std::shared_ptr<CommandDriver> create(std::ostream& out);
    ~CommandDriver();
    CommandDriver(const CommandDriver&) = delete;
    CommandDriver& operator=(const CommandDriver&) = delete;

    // Runs when `quit` is answered, or when input has ended and every command has run.
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
    // Quit once the input has ended (headless) or keep running (in the window).
    void setQuitAtEndOfInput(bool quit) { quitAtEnd_ = quit; }

    // Adds a line; it runs in a later run-loop pass, after the lines before it.
    void submit(const std::string& line);
    // No more lines will come.
    void endOfInput();
    // No command running and none waiting.
    bool isIdle() const { return !busy_ && queue_.empty(); }

    // Steps of drags across the run loop, in seconds.
    static constexpr double kStepInterval = 1.0 / 60.0;

private:
    explicit CommandDriver(std::ostream& out);

    void schedulePump();
    void pump();
    void finishCommand(const std::string& error);
    void execute(const std::string& line, Done done);

    std::shared_ptr<Window> keyWindow(std::string& error) const;
    void tap(const std::string& argument, Done done);
    void nav(const std::string& argument, Done done);
    void swipe(const std::string& argument, Done done);
    void pull(Done done);
    void type(const std::string& argument, Done done);
    void alert(const std::string& argument, Done done);
    void pick(const std::string& argument, Done done);
    void drag(const std::string& argument, Done done);
    void wheel(const std::string& argument, Done done);
    void wait(const std::string& argument, Done done);
    void dump(Done done);
    void screenshot(const std::string& argument, Done done);
    void quit(Done done);

    void tapView(Window& window, const View& view, Done done);
    void writeLine(const std::string& line);

    std::ostream& out_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool pumpScheduled_ = false;
    bool inputEnded_ = false;
    bool quitAtEnd_ = true;
    bool quitting_ = false;
    std::function<void()> quitHandler_;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace platform
