/*
 * Shows the key window's rendering in an SDL desktop window and turns desktop input into the
 * application's touches, wheel steps and text. open() checks for a display. create() then sets up
 * SDL video, a window, a software renderer and a streaming texture sized to the screen times the
 * renderer's scale, hooks text focus and watches the display socket. run() alternates
 * processEvents(), which dispatches SDL events through handle() and redraws when needed, with
 * run-loop passes whose sleep nextWait() bounds by the frame pace or the clock's next minute. The
 * destructor undoes the focus hook, the run-loop source and the SDL objects.
 */
#include "platform/shell/DesktopWindow.h"

#include <SDL.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/DebugConsole.h"
#include "platform/media/SdlLibrary.h"
#include "platform/shell/DisplayConnection.h"
#include "platform/shell/GesturePlayer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Monotonic seconds for frame pacing, unaffected by changes to the wall clock that the status bar
// follows.
double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// True only when the variable is set and not empty, so a DISPLAY set to nothing counts as no
// display.
bool hasText(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

bool DesktopWindow::displayConfigured() { return hasText("DISPLAY") || hasText("WAYLAND_DISPLAY"); }

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, std::string* error) {
    // Checked before SDL is touched, so a machine without a display answers no display instead of
    // an SDL error.
    if (!displayConfigured()) {
        if (error) *error = "no display";
        return nullptr;
    }
    std::unique_ptr<DesktopWindow> window(new DesktopWindow());
    // On failure the half-built window is destroyed here, and its destructor releases whatever SDL
    // objects create() had obtained.
    if (!window->create(title, error)) return nullptr;
    return window;
}

bool DesktopWindow::create(const std::string& title, std::string* error) {
    std::string unavailable;
    sdl_ = SdlLibrary::shared(&unavailable);
    if (!sdl_) {
        if (error) *error = "no video: " + unavailable;
        return false;
    }
    // Compositions longer than a short event's text come whole.
    sdl_->SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (sdl_->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("no video: ") + sdl_->GetError();
        return false;
    }
    // The pixel size is points times scale: a 320 by 480 point screen at scale 2 gives a 640 by
    // 960 window, logical size and texture.
    const Size screen = Screen::mainScreen().bounds().size;
    const int w = static_cast<int>(screen.width * renderer_.scale());
    const int h = static_cast<int>(screen.height * renderer_.scale());
    sdl_->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ =
        sdl_->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    // The frame is drawn by cairo already; copying it needs no GPU, and a software renderer
    // spares the process a GL stack (on a virtual display, a software GL with a thread a core).
    if (window_) sdlRenderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (sdlRenderer_) {
        // Mouse positions arrive in these units whatever the window's size.
        sdl_->RenderSetLogicalSize(sdlRenderer_, w, h);
        texture_ = sdl_->CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    }
    // A missing window, renderer or texture all end here, since each later step runs only when the
    // one before it succeeded.
    if (!texture_) {
        if (error) *error = std::string("no window: ") + sdl_->GetError();
        return false;
    }
    // The observer captures this, so the destructor clears it first; the current field is followed
    // at once because no focus change may arrive for it.
    TextField::setFocusObserver([this](TextField* field) { followTextFocus(field); });
    followTextFocus(TextField::currentFirstResponderField());
    watchDisplayConnection();
    return true;
}

DesktopWindow::~DesktopWindow() {
    TextField::setFocusObserver({});
    // The run-loop source is removed before the SDL window whose connection it watches is
    // destroyed.
    if (displaySource_) RunLoop::main().removeSource(*displaySource_);
    if (!sdl_) return;
    if (texture_) sdl_->DestroyTexture(texture_);
    if (sdlRenderer_) sdl_->DestroyRenderer(sdlRenderer_);
    if (window_) sdl_->DestroyWindow(window_);
    sdl_->QuitSubSystem(SDL_INIT_VIDEO);
}

// Events wake the run loop through the display connection, so an idle window sleeps instead
// of polling.
void DesktopWindow::watchDisplayConnection() {
    // The handler is empty because the source only ends the run loop's sleep, and PollEvent reads
    // the events in the next processEvents(). Without a descriptor, as off X11, the loop wakes
    // only when nextWait() runs out.
    if (auto fd = DisplayConnection::fileDescriptor(window_))
        displaySource_ = RunLoop::main().addSource(*fd, POLLIN, [](short) {});
}

// Pixels to points: at scale 2, pixel (200, 100) is point (100, 50).
Point DesktopWindow::toPoints(int x, int y) const { return {x / renderer_.scale(), y / renderer_.scale()}; }

void DesktopWindow::run() {
    RunLoop& loop = RunLoop::main();
    while (running_) {
        processEvents();
        if (!running_) break;
        // Events that came in while drawing are read now, not after the sleep.
        sdl_->PumpEvents();
        // With events already pending the pass does not sleep; otherwise it sleeps until the next
        // frame or clock minute, unless the display socket wakes it first.
        double wait = sdl_->HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ? 0.0 : nextWait();
        loop.runOnce(wait);
    }
}

void DesktopWindow::processEvents() {
    SDL_Event event;
    while (running_ && sdl_->PollEvent(&event)) handle(event);
    if (running_) redrawIfNeeded();
}

void DesktopWindow::stop() { running_ = false; }

double DesktopWindow::nextWait() const {
    // While animating, the sleep ends at the next frame time, and it is zero when a frame is
    // already overdue.
    if (animating_) return std::max(0.0, lastFrame_ + kFrameInterval - realNow());
    // The clock in the status bar turns over at the minute.
    double wall = RunLoop::main().wallNow();
    // When idle it wakes just past the next whole minute, but never more than kIdleWait later: at
    // 59.5 seconds into the minute it waits 0.51, at 10 seconds the full 1.0.
    return std::min(kIdleWait, 60.0 - std::fmod(wall, 60.0) + 0.01);
}

// The desktop's input method composes only while a field has the focus, with its candidate
// list placed under that field.
void DesktopWindow::followTextFocus(TextField* field) {
    if (!field) {
        sdl_->StopTextInput();
        return;
    }
    // The field's bounds go to window coordinates, then to pixels by the renderer's scale.
    Rect r = field->convertRectTo(field->bounds(), nullptr);
    const double scale = renderer_.scale();
    SDL_Rect pixels{static_cast<int>(r.minX() * scale), static_cast<int>(r.minY() * scale),
                    static_cast<int>(r.width() * scale), static_cast<int>(r.height() * scale)};
    sdl_->SetTextInputRect(&pixels);
    sdl_->StartTextInput();
}

void DesktopWindow::handleComposition(const char* text) {
    // A null composition text clears the marked text.
    if (auto field = TextField::currentFirstResponder()) field->setMarkedText(text ? text : "");
}

void DesktopWindow::handle(const SDL_Event& event) {
    // The key window is looked up per event, so input follows whichever window is key at that
    // moment, and events that need one are dropped without it.
    auto window = Application::sharedApplication().keyWindow();
    switch (event.type) {
    case SDL_QUIT: stop(); return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            forceRedraw_ = true;
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT || !window) return;
        // Only the left button starts a touch; mouseDown_ keeps motion without a press from
        // reaching the window.
        mouseDown_ = true;
        window->touchBegan(toPoints(event.button.x, event.button.y));
        return;
    case SDL_MOUSEMOTION:
        if (!mouseDown_ || !window) return;
        window->touchMoved(toPoints(event.motion.x, event.motion.y));
        return;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || !mouseDown_) return;
        // mouseDown_ is cleared even when the key window is gone, so the next press starts a fresh
        // touch.
        mouseDown_ = false;
        if (window) window->touchEnded(toPoints(event.button.x, event.button.y));
        return;
    case SDL_MOUSEWHEEL: {
        if (!window) return;
        int x = 0, y = 0;
        sdl_->GetMouseState(&x, &y);
        window->wheelAt(toPoints(x, y),
                        event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        return;
    }
    case SDL_TEXTINPUT:
        if (auto field = TextField::currentFirstResponder()) field->insertText(event.text.text);
        return;
    case SDL_TEXTEDITING: handleComposition(event.edit.text); return;
    case SDL_TEXTEDITING_EXT:
        handleComposition(event.editExt.text);
        // The extended event's text belongs to SDL and is freed here once handled.
        sdl_->free(event.editExt.text);
        return;
    case SDL_KEYDOWN: handleKey(event); return;
    default: return;
    }
}

void DesktopWindow::handleKey(const SDL_Event& event) {
    auto window = Application::sharedApplication().keyWindow();
    auto field = TextField::currentFirstResponder();
    // While the input method composes, these keys are its own.
    if (field && !field->markedText().empty()) field = nullptr;
    switch (event.key.keysym.sym) {
    // Backspace and return always return from here, even with no focused field, so they never
    // reach the swipe keys.
    case SDLK_BACKSPACE:
        if (field) field->deleteBackward();
        return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (field) field->insertText("\n");
        return;
    default: break;
    }
    // Key repeats are ignored, so holding an arrow gives one swipe.
    if (!window || event.key.repeat) return;
    Point direction;
    switch (event.key.keysym.sym) {
    case SDLK_UP: direction = {0, -1}; break;
    case SDLK_DOWN: direction = {0, 1}; break;
    case SDLK_LEFT: direction = {-1, 0}; break;
    case SDLK_RIGHT: direction = {1, 0}; break;
    default: return;
    }
    // Arrow swipes step at the frame interval and need no completion.
    GesturePlayer::swipe(window, direction, kFrameInterval, [] {});
}

bool DesktopWindow::redrawIfNeeded() {
    double wall = RunLoop::main().wallNow();
    // The minute number changes once a minute, which forces a redraw for the status bar clock;
    // shownMinute_ starts at -1, so no real minute matches it before the first draw.
    long minute = static_cast<long>(std::floor(wall / 60.0));
    // takeDisplayDirty() consumes the flag, so a frame that is put off must set it again below.
    bool dirty = takeDisplayDirty();
    animating_ = Animator::shared().isAnimating();
    if (!dirty && !forceRedraw_ && minute == shownMinute_) return false;
    // While animating, frames come at most one per kFrameInterval, unless an expose or resize
    // forces one through.
    if (animating_ && !forceRedraw_ && realNow() < lastFrame_ + kFrameInterval) {
        // Too early for the next frame: keep the request for it.
        markDisplayDirty();
        return false;
    }
    forceRedraw_ = false;
    shownMinute_ = minute;
    lastFrame_ = realNow();
    // The minute and frame time are recorded before drawing; without a key window present() shows
    // only black.
    present(Application::sharedApplication().keyWindow());
    return true;
}

void DesktopWindow::present(const std::shared_ptr<Window>& window) {
    if (window) {
        // The cairo surface's pixels are copied, row stride included, into the streaming texture
        // in one update.
        cairo_surface_t* surface = renderer_.renderScreen(*window);
        sdl_->UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface),
                            cairo_image_surface_get_stride(surface));
    }
    // The target is cleared to black first, so areas the texture does not cover stay black.
    sdl_->SetRenderDrawColor(sdlRenderer_, 0, 0, 0, 255);
    sdl_->RenderClear(sdlRenderer_);
    if (window) sdl_->RenderCopy(sdlRenderer_, texture_, nullptr, nullptr);
    sdl_->RenderPresent(sdlRenderer_);
    // frames_ counts every presented frame, including black ones without a key window.
    ++frames_;
}

}  // namespace platform
