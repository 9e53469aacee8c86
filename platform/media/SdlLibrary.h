#pragma once

#include <SDL.h>

#include "platform/foundation/OptionalLibrary.h"

static_assert(SDL_MAJOR_VERSION == 2, "SdlLibrary opens libSDL2-2.0.so.0, SDL 2's; these headers are another's");

// SDL_syswm.h's one function, declared here as that header declares it: its X11 headers define
// names that clash with ours, so only the files that need its types include it.
struct SDL_SysWMinfo;
extern "C" SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

// The SDL2 functions the platform calls, as F(prefix, member).
#define VELMORA_SDL_FUNCTIONS(F)  \
    F(SDL_, AudioStreamFlush)     \
    F(SDL_, AudioStreamGet)       \
    F(SDL_, AudioStreamPut)       \
    F(SDL_, CloseAudioDevice)     \
    F(SDL_, CreateRenderer)       \
    F(SDL_, CreateTexture)        \
    F(SDL_, CreateWindow)         \
    F(SDL_, DestroyRenderer)      \
    F(SDL_, DestroyTexture)       \
    F(SDL_, DestroyWindow)        \
    F(SDL_, FreeAudioStream)      \
    F(SDL_, GetError)             \
    F(SDL_, GetMouseState)        \
    F(SDL_, GetWindowWMInfo)      \
    F(SDL_, HasEvents)            \
    F(SDL_, InitSubSystem)        \
    F(SDL_, NewAudioStream)       \
    F(SDL_, OpenAudioDevice)      \
    F(SDL_, PauseAudioDevice)     \
    F(SDL_, PollEvent)            \
    F(SDL_, PumpEvents)           \
    F(SDL_, QuitSubSystem)        \
    F(SDL_, RenderClear)          \
    F(SDL_, RenderCopy)           \
    F(SDL_, RenderPresent)        \
    F(SDL_, RenderSetLogicalSize) \
    F(SDL_, SetHint)              \
    F(SDL_, SetRenderDrawColor)   \
    F(SDL_, SetTextInputRect)     \
    F(SDL_, StartTextInput)       \
    F(SDL_, StopTextInput)        \
    F(SDL_, TLSCleanup)           \
    F(SDL_, UpdateTexture)        \
    F(SDL_, free)

namespace platform {

// SDL2, opened the first time a window or a sound needs it rather than at start-up: a headless
// run without sound never maps it and its dozens of dependencies. The shared table is never
// destroyed: the never-freed AudioSink, SDL's own threads and its exit handlers call it until
// the process has ended.
class SdlLibrary : public OptionalLibrary<SdlLibrary> {
public:
    static constexpr const char* kName = "SDL2";
    static constexpr const char* kSoname = "libSDL2-2.0.so.0";

    VELMORA_LIBRARY_FUNCTIONS(VELMORA_SDL_FUNCTIONS)
};

}  // namespace platform
