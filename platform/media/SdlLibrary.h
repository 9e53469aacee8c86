#pragma once

#include <SDL.h>

#include <memory>
#include <string>

// Declared apart from SDL_syswm.h, whose X11 headers define names that clash with ours.
struct SDL_SysWMinfo;

namespace platform {

// SDL2, opened the first time a window or a sound needs it rather than at start-up: a headless
// run without sound never maps it and its dozens of dependencies. Its functions are called
// through this table; the SDL headers still give the types and constants.
class SdlLibrary {
public:
    static constexpr const char* kSoname = "libSDL2-2.0.so.0";

    // The process's SDL2, loaded once on first use (thread-safe). Null, with the reason naming the
    // library or the missing symbol in `error`, when it cannot be loaded; later calls give the
    // same answer.
    static const SdlLibrary* shared(std::string* error = nullptr);
    // Loads the library under another name, apart from the shared one.
    static std::unique_ptr<SdlLibrary> loadForTesting(const char* soname, std::string* error);

    decltype(&::SDL_AudioStreamFlush) AudioStreamFlush = nullptr;
    decltype(&::SDL_AudioStreamGet) AudioStreamGet = nullptr;
    decltype(&::SDL_AudioStreamPut) AudioStreamPut = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&::SDL_CreateRenderer) CreateRenderer = nullptr;
    decltype(&::SDL_CreateTexture) CreateTexture = nullptr;
    decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&::SDL_DestroyRenderer) DestroyRenderer = nullptr;
    decltype(&::SDL_DestroyTexture) DestroyTexture = nullptr;
    decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&::SDL_FreeAudioStream) FreeAudioStream = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_GetMouseState) GetMouseState = nullptr;
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
    decltype(&::SDL_HasEvents) HasEvents = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_NewAudioStream) NewAudioStream = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_PollEvent) PollEvent = nullptr;
    decltype(&::SDL_PumpEvents) PumpEvents = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_RenderClear) RenderClear = nullptr;
    decltype(&::SDL_RenderCopy) RenderCopy = nullptr;
    decltype(&::SDL_RenderPresent) RenderPresent = nullptr;
    decltype(&::SDL_RenderSetLogicalSize) RenderSetLogicalSize = nullptr;
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_SetRenderDrawColor) SetRenderDrawColor = nullptr;
    decltype(&::SDL_SetTextInputRect) SetTextInputRect = nullptr;
    decltype(&::SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&::SDL_StopTextInput) StopTextInput = nullptr;
    decltype(&::SDL_TLSCleanup) TLSCleanup = nullptr;
    decltype(&::SDL_UpdateTexture) UpdateTexture = nullptr;
    decltype(&::SDL_free) free = nullptr;

private:
    static std::unique_ptr<SdlLibrary> load(const char* soname, std::string* error);
    bool bindAll(void* handle, std::string* missing);
};

}  // namespace platform
