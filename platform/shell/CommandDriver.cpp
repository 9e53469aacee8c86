/*
 * Parses text command lines and plays them against the key window, one at a time. submit() and
 * endOfInput() feed a queue, and schedulePump() keeps at most one pump pending on the main
 * dispatch queue. pump() takes the next real line, marks the driver busy and hands it to
 * execute(), which picks a command by its first word. Each command reports through its completion.
 * finishCommand() then prints the answer, clears busy and schedules the next pump, so a command's
 * main-queue work runs before the next line starts. Quitting follows quit's answer, or the end of
 * input once the queue has drained.
 */
#include "platform/shell/CommandDriver.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/shell/GesturePlayer.h"
#include "platform/shell/Renderer.h"
#include "platform/shell/TreeDumper.h"
#include "platform/shell/ViewFinder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Accepts only text that strtod consumes whole and that gives a finite number: "3.5" is 3.5, while
// "3.5x" stops at the x, and "inf" or "nan" is not finite, so both give none.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Digits only and at most nine of them, so the value always fits a long: "12" gives 12, while
// "-1", "1.0" and "1234567890" give none.
std::optional<long> parseIndex(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

// "X Y" as two numbers, or none.
std::optional<Point> parsePoint(const std::string& text) {
    // A third token makes the parse fail, so "10 20 30" gives none rather than the point (10, 20).
    std::istringstream in(text);
    std::string x, y, rest;
    if (!(in >> x >> y) || (in >> rest)) return std::nullopt;
    auto px = parseNumber(x), py = parseNumber(y);
    if (!px || !py) return std::nullopt;
    return Point{*px, *py};
}

// A text in double quotes stands for itself, so a label that reads like "12 34" can be tapped.
std::string unquote(const std::string& text) {
    // Only a pair of quotes around the whole text is removed; a lone quote mark is kept, since the
    // size must be at least two.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// The two characters \n stand for the return key.
std::string withReturnKeys(const std::string& text) {
    std::string out;
    // Each backslash followed by n becomes one newline and its n is skipped; a backslash anywhere
    // else, or at the very end, is copied unchanged.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Point centerOf(Rect r) { return {r.midX(), r.midY()}; }

std::string panelLine(const OverlayPanel& panel) {
    // Writes one line per panel: its kind (alert for an AlertView, else sheet), its title, an
    // alert's message, then every button as index:title, as in alert title ... message ... buttons
    // 0:... 1:.... A missing title or message is quoted as an empty text.
    std::string line = dynamic_cast<const AlertView*>(&panel) ? "alert" : "sheet";
    line += " title " + TreeDumper::quoted(panel.title().value_or(""));
    if (auto alert = dynamic_cast<const AlertView*>(&panel))
        line += " message " + TreeDumper::quoted(alert->message().value_or(""));
    line += " buttons";
    for (long i = 0; i < panel.numberOfButtons(); ++i)
        line += " " + std::to_string(i) + ":" + TreeDumper::quoted(panel.buttonTitleAtIndex(i));
    return line;
}

}  // namespace

// The constructor is private, so create() wraps it in a shared_ptr itself; the driver must be
// owned by a shared_ptr because its callbacks hold weak_from_this().
std::shared_ptr<CommandDriver> CommandDriver::create(std::ostream& out) {
    return std::shared_ptr<CommandDriver>(new CommandDriver(out));
}

CommandDriver::CommandDriver(std::ostream& out) : out_(out), renderer_(std::make_unique<Renderer>()) {}

CommandDriver::~CommandDriver() = default;

// Lines are only queued here and never run inside submit(), even when the driver is idle.
void CommandDriver::submit(const std::string& line) {
    queue_.push_back(line);
    schedulePump();
}

void CommandDriver::endOfInput() {
    inputEnded_ = true;
    schedulePump();
}

// Nothing is posted while a pump is pending, while a command runs (finishCommand() schedules then)
// or while quitting. The weak pointer turns a pump that arrives after the driver is gone into a
// no-op.
void CommandDriver::schedulePump() {
    if (pumpScheduled_ || busy_ || quitting_) return;
    pumpScheduled_ = true;
    std::weak_ptr<CommandDriver> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) {
            // Cleared before pump() so that a command finishing synchronously inside it can post
            // the next pump.
            self->pumpScheduled_ = false;
            self->pump();
        }
    });
}

void CommandDriver::pump() {
    if (busy_ || quitting_) return;
    while (!queue_.empty()) {
        // Blank lines and comments are consumed in this same pass; only the first line that
        // actually runs ends the loop.
        std::string line(trimmed(queue_.front()));
        queue_.pop_front();
        if (line.empty() || line.front() == '#') continue;
        // busy_ is set before execute() because a command may call its completion at once.
        // finishCommand() then clears it and posts a fresh pump, so even synchronous commands run
        // in separate passes.
        busy_ = true;
        std::weak_ptr<CommandDriver> weak = weak_from_this();
        execute(line, [weak](const std::string& error) {
            if (auto self = weak.lock()) self->finishCommand(error);
        });
        return;
    }
    // Reached only with an empty queue and no command running; without ended input, or with
    // quitAtEnd_ false, the driver just waits for more lines, and quitting_ blocks any further
    // pump.
    if (inputEnded_ && quitAtEnd_) {
        quitting_ = true;
        if (quitHandler_) quitHandler_();
    }
}

void CommandDriver::finishCommand(const std::string& error) {
    // The answer is written after any output of the command itself, so dump's tree lines come
    // before its ok.
    writeLine(error.empty() ? "ok" : "error: " + error);
    busy_ = false;
    // Set by the quit command, which already emptied the queue, so the handler runs right after
    // quit's ok and no pump follows.
    if (quitting_) {
        if (quitHandler_) quitHandler_();
        return;
    }
    schedulePump();
}

void CommandDriver::writeLine(const std::string& line) { out_ << line << std::endl; }

void CommandDriver::execute(const std::string& line, Done done) {
    // The name is the text before the first space or tab, and the argument is the trimmed rest.
    // pull, dump and quit accept no argument, so "dump x" falls through to unknown command.
    size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    std::string argument(space == std::string::npos ? "" : trimmed(std::string_view(line).substr(space)));
    if (name == "tap") return tap(argument, std::move(done));
    if (name == "nav") return nav(argument, std::move(done));
    if (name == "swipe") return swipe(argument, std::move(done));
    if (name == "pull" && argument.empty()) return pull(std::move(done));
    if (name == "type") return type(argument, std::move(done));
    if (name == "alert") return alert(argument, std::move(done));
    if (name == "pick") return pick(argument, std::move(done));
    if (name == "drag") return drag(argument, std::move(done));
    if (name == "wheel") return wheel(argument, std::move(done));
    if (name == "wait") return wait(argument, std::move(done));
    if (name == "dump" && argument.empty()) return dump(std::move(done));
    if (name == "screenshot") return screenshot(argument, std::move(done));
    if (name == "quit" && argument.empty()) return quit(std::move(done));
    done("unknown command: " + line);
}

// Fills error only when there is no key window; callers return it as the command's answer.
std::shared_ptr<Window> CommandDriver::keyWindow(std::string& error) const {
    auto window = Application::sharedApplication().keyWindow();
    if (!window) error = "no key window";
    return window;
}

// The commands take their completion by value, as execute() hands it over.
// NOLINTBEGIN(performance-unnecessary-value-param)
void CommandDriver::tapView(Window& window, const View& view, Done done) {
    // A view without a visible rect fails before any hit test.
    auto visible = ViewFinder::visibleRect(view);
    if (!visible) return done("not visible: " + view.className());
    Point point = centerOf(*visible);
    // A finger there would reach another view that lies over this one.
    auto hit = window.hitTest(point);
    // The hit counts as a clear tap when it is the view, lies inside it, or contains it, as a
    // button reached through a label inside it; only an unrelated view on top counts as covering.
    if (hit && hit.get() != &view && !hit->isDescendantOf(&view) && !view.isDescendantOf(hit.get()))
        return done(view.className() + " is covered by " + hit->className() + " at (" + TreeDumper::number(point.x) +
                    ", " + TreeDumper::number(point.y) + ")");
    window.tapAt(point);
    done("");
}

void CommandDriver::tap(const std::string& argument, Done done) {
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    if (argument.empty()) return done("tap needs a text or X Y");
    // A point tap skips layout and the visibility and covering checks and goes straight to the
    // window.
    if (auto point = parsePoint(argument)) {
        window->tapAt(*point);
        return done("");
    }
    // Layout runs first so the text search and the visibility test see current frames.
    window->layoutIfNeeded();
    std::string text = unquote(argument);
    auto view = ViewFinder::viewShowingText(*window, text);
    if (!view) return done("no visible view shows " + TreeDumper::quoted(text));
    tapView(*window, *view, std::move(done));
}

void CommandDriver::nav(const std::string& argument, Done done) {
    if (argument != "left" && argument != "right") return done("nav needs left or right");
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    // Only a navigation controller that is itself the front view controller counts; one held
    // inside another controller is not found.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(window->frontViewController());
    if (!navigation || navigation->isNavigationBarHidden()) return done("no navigation bar shown");
    auto bar = navigation->navigationBar();
    auto button = argument == "left" ? bar->leftButton() : bar->rightButton();
    // A bar button that exists but has no visible rect is reported as missing.
    if (!button || !ViewFinder::visibleRect(*button)) return done("no " + argument + " bar button");
    tapView(*window, *button, std::move(done));
}

void CommandDriver::swipe(const std::string& argument, Done done) {
    // Unit vectors with y growing downward, so up is {0, -1}; GesturePlayer::swipe scales them to
    // its swipe distance.
    Point direction;
    if (argument == "up")
        direction = {0, -1};
    else if (argument == "down")
        direction = {0, 1};
    else if (argument == "left")
        direction = {-1, 0};
    else if (argument == "right")
        direction = {1, 0};
    else
        return done("swipe needs up, down, left or right");
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    // done is the gesture's completion, so the answer waits for the whole drag to play out over
    // the run loop.
    GesturePlayer::swipe(window, direction, kStepInterval, [done] { done(""); });
}

void CommandDriver::pull(Done done) {
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    if (!OverlayPanel::visiblePanels().empty()) return done("an alert or action sheet is shown");
    window->layoutIfNeeded();
    // The table of the screen in front, not one that a presented screen covers.
    auto front = window->frontViewController();
    auto table = ViewFinder::frontmost<TableView>(front ? *front->view() : static_cast<View&>(*window));
    if (!table) return done("no table view shown");
    if (!table->isScrollEnabled()) return done("the table does not scroll");
    // The finger drags until the table's offset passes pullTarget() and then lets go, so the
    // answer comes after the table stops decelerating or the step limit ends the pull.
    GesturePlayer::pull(table, GesturePlayer::pullTarget(*table), kStepInterval, [done] { done(""); });
}

void CommandDriver::type(const std::string& argument, Done done) {
    // Text goes to the focused field rather than the key window, and since the argument was
    // trimmed, leading and trailing spaces cannot be typed.
    auto field = TextField::currentFirstResponder();
    if (!field) return done("no text field has the focus");
    field->insertText(withReturnKeys(argument));
    done("");
}

void CommandDriver::alert(const std::string& argument, Done done) {
    auto index = parseIndex(argument);
    if (!index) return done("alert needs a button number");
    auto panels = OverlayPanel::visiblePanels();
    if (panels.empty()) return done("no alert or action sheet shown");
    // The last visible panel is the one answered. An index past its buttons is refused: alert 2 on
    // a two-button panel answers no button 2 (the panel has 2).
    auto panel = panels.back();
    if (*index >= panel->numberOfButtons())
        return done("no button " + argument + " (the panel has " + std::to_string(panel->numberOfButtons()) + ")");
    panel->clickButtonAtIndex(*index);
    done("");
}

void CommandDriver::pick(const std::string& argument, Done done) {
    if (argument.empty()) return done("pick needs a file name");
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(window->frontViewController());
    if (!picker) return done("no image picker shown");
    // The argument is the whole rest of the line, so a file name may hold spaces; surrounding
    // quotes are dropped.
    picker->pickFile(unquote(argument), done);  // answers once the picture is read
}

void CommandDriver::drag(const std::string& argument, Done done) {
    std::istringstream in(argument);
    std::string x1, y1, rest;
    // The first two tokens are X1 Y1, and the rest of the line must parse as exactly two numbers.
    // drag 10 20 30 40 goes from (10, 20) to (30, 40), while drag 10 20 with nothing after fails
    // at getline.
    if (!(in >> x1 >> y1) || !std::getline(in, rest)) return done("drag needs X1 Y1 X2 Y2");
    auto from = parsePoint(x1 + " " + y1), to = parsePoint(std::string(trimmed(rest)));
    if (!from || !to) return done("drag needs X1 Y1 X2 Y2");
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    window->dragFrom(*from, *to);
    done("");
}

void CommandDriver::wheel(const std::string& argument, Done done) {
    std::istringstream in(argument);
    std::string x, y, steps, rest;
    // Exactly three tokens are required, and the point is parsed before STEPS. STEPS may be any
    // finite number, negative or fractional, and is passed on as the wheel amount.
    auto point = (in >> x >> y >> steps) && !(in >> rest) ? parsePoint(x + " " + y) : std::nullopt;
    auto amount = point ? parseNumber(steps) : std::nullopt;
    if (!amount) return done("wheel needs X Y STEPS");
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    window->wheelAt(*point, *amount);
    done("");
}

void CommandDriver::wait(const std::string& argument, Done done) {
    auto seconds = parseNumber(argument);
    // Negative and non-numeric durations are refused; otherwise the answer is posted on the main
    // run loop after the delay, so the application keeps running meanwhile.
    if (!seconds || *seconds < 0) return done("wait needs a number of seconds");
    RunLoop::main().postAfter(*seconds, [done] { done(""); });
}

void CommandDriver::dump(Done done) {
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    window->layoutIfNeeded();
    // The tree lines, then one line per visible panel, go out before ok, which finishCommand()
    // writes after this returns.
    for (const auto& line : TreeDumper::dump(*window)) writeLine(line);
    for (const auto& panel : OverlayPanel::visiblePanels()) writeLine(panelLine(*panel));
    done("");
}

void CommandDriver::screenshot(const std::string& argument, Done done) {
    if (argument.empty()) return done("screenshot needs a file name");
    std::string error;
    auto window = keyWindow(error);
    if (!window) return done(error);
    window->layoutIfNeeded();
    // The window is laid out and rendered through the driver's own Renderer; a failed write
    // answers with the error that writePng filled in.
    if (!Renderer::writePng(renderer_->renderScreen(*window), argument, &error)) return done(error);
    done("");
}

void CommandDriver::quit(Done done) {
    // Lines still queued are dropped, and finishCommand() sees quitting_ after printing ok and
    // calls the quit handler.
    quitting_ = true;
    queue_.clear();
    done("");
}
// NOLINTEND(performance-unnecessary-value-param)

}  // namespace platform
