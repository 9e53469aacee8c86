#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/shell/Renderer.h"
#include "platform/ui/Geometry.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class SdlLibrary;
class TextField;
class Window;

// The screen in a window on the desktop, at 2 pixels per point: a click is a tap, a drag
// scrolls or swipes (the key window decides), the arrow keys swipe, typing goes to the text
// field that has the focus (through the desktop's input method, where it offers one). It
// draws only when something changed or an animation runs, and sleeps in the run loop (woken
// by the display connection) otherwise.
class DesktopWindow {
public:
    // Opens the window; none (with the reason) when no display is available.
    static std::unique_ptr<DesktopWindow> open(const std::string& title, std::string* error = nullptr);
    // Whether the environment names a display at all.
    static bool displayConfigured();
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Runs the main run loop and the window's events until the window is closed or stop().
    void run();
    void stop();
    bool isRunning() const { return running_; }
    // One pass without the run loop: handles the events waiting, then draws when needed.
    void processEvents();
    // Draws now when something changed; answers whether it drew.
    bool redrawIfNeeded();
    int frameCount() const { return frames_; }

    // A window point (pixels of the drawing) in screen points.
    Point toPoints(int x, int y) const;

    // Frame interval while animating, and the longest sleep when idle.
    static constexpr double kFrameInterval = 1.0 / 60.0;
    static constexpr double kIdleWait = 1.0;

private:
    DesktopWindow() = default;
    bool create(const std::string& title, std::string* error);
    void watchDisplayConnection();
    void handle(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void handleComposition(const char* text);
    void followTextFocus(TextField* field);
    void present(const std::shared_ptr<Window>& window);
    double nextWait() const;

    const SdlLibrary* sdl_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    Renderer renderer_;
    std::optional<RunLoop::SourceId> displaySource_;
    bool running_ = true;
    bool mouseDown_ = false;
    bool forceRedraw_ = true;
    bool animating_ = false;
    double lastFrame_ = 0;
    long shownMinute_ = -1;
    int frames_ = 0;
};

}  // namespace platform
