/*
 * Loads SDL2 at run time with dlopen and fills SdlLibrary's function pointers by name with dlsym.
 * shared loads the default soname once per process and caches both the table and the failure
 * message, so a failed load is not retried. loadForTesting loads a named library outside that
 * cache. A library that opens but lacks a listed function is closed again and reported by the
 * first missing name.
 */
#include "platform/media/SdlLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

template <typename Function>
bool bind(void* handle, const char* name, Function& slot, std::string* missing) {
    slot = reinterpret_cast<Function>(dlsym(handle, name));  // dlsym hands back functions as void*
    // Only the first missing name is recorded; later misses leave it as it is.
    if (!slot && missing->empty()) *missing = name;
    return slot != nullptr;
}

}  // namespace

const SdlLibrary* SdlLibrary::shared(std::string* error) {
    struct Loaded {
        std::unique_ptr<SdlLibrary> library;
        std::string error;
    };
    // A function-local static is initialized once even with concurrent callers, so this dlopen
    // runs at most once.
    static const Loaded loaded = [] {
        Loaded result;
        result.library = load(kSoname, &result.error);
        return result;
    }();
    // The cached message is copied out on each call that finds no library.
    if (!loaded.library && error) *error = loaded.error;
    return loaded.library.get();
}

std::unique_ptr<SdlLibrary> SdlLibrary::loadForTesting(const char* soname, std::string* error) {
    return load(soname, error);
}

std::unique_ptr<SdlLibrary> SdlLibrary::load(const char* soname, std::string* error) {
    // Never closed once loaded: SDL's own threads and exit handlers keep running from it.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        if (error) *error = std::string("cannot load SDL2 (") + soname + "): " + (reason ? reason : "unknown error");
        return nullptr;
    }
    auto library = std::make_unique<SdlLibrary>();
    std::string missing;
    if (!library->bindAll(handle, &missing)) {
        if (error) *error = std::string("SDL2 (") + soname + ") lacks the function " + missing;
        // Nothing refers to a half-bound table, so its handle is closed before returning.
        dlclose(handle);
        return nullptr;
    }
    return library;
}

bool SdlLibrary::bindAll(void* handle, std::string* missing) {
    // &= rather than && so every lookup runs even after a miss, and the result is false if any
    // name was missing; the names and their order are those of VELMORA_SDL_FUNCTIONS.
    bool ok = true;
    ok &= bind(handle, "SDL_AudioStreamFlush", AudioStreamFlush, missing);
    ok &= bind(handle, "SDL_AudioStreamGet", AudioStreamGet, missing);
    ok &= bind(handle, "SDL_AudioStreamPut", AudioStreamPut, missing);
    ok &= bind(handle, "SDL_CloseAudioDevice", CloseAudioDevice, missing);
    ok &= bind(handle, "SDL_CreateRenderer", CreateRenderer, missing);
    ok &= bind(handle, "SDL_CreateTexture", CreateTexture, missing);
    ok &= bind(handle, "SDL_CreateWindow", CreateWindow, missing);
    ok &= bind(handle, "SDL_DestroyRenderer", DestroyRenderer, missing);
    ok &= bind(handle, "SDL_DestroyTexture", DestroyTexture, missing);
    ok &= bind(handle, "SDL_DestroyWindow", DestroyWindow, missing);
    ok &= bind(handle, "SDL_FreeAudioStream", FreeAudioStream, missing);
    ok &= bind(handle, "SDL_GetError", GetError, missing);
    ok &= bind(handle, "SDL_GetMouseState", GetMouseState, missing);
    ok &= bind(handle, "SDL_GetWindowWMInfo", GetWindowWMInfo, missing);
    ok &= bind(handle, "SDL_HasEvents", HasEvents, missing);
    ok &= bind(handle, "SDL_InitSubSystem", InitSubSystem, missing);
    ok &= bind(handle, "SDL_NewAudioStream", NewAudioStream, missing);
    ok &= bind(handle, "SDL_OpenAudioDevice", OpenAudioDevice, missing);
    ok &= bind(handle, "SDL_PauseAudioDevice", PauseAudioDevice, missing);
    ok &= bind(handle, "SDL_PollEvent", PollEvent, missing);
    ok &= bind(handle, "SDL_PumpEvents", PumpEvents, missing);
    ok &= bind(handle, "SDL_QuitSubSystem", QuitSubSystem, missing);
    ok &= bind(handle, "SDL_RenderClear", RenderClear, missing);
    ok &= bind(handle, "SDL_RenderCopy", RenderCopy, missing);
    ok &= bind(handle, "SDL_RenderPresent", RenderPresent, missing);
    ok &= bind(handle, "SDL_RenderSetLogicalSize", RenderSetLogicalSize, missing);
    ok &= bind(handle, "SDL_SetHint", SetHint, missing);
    ok &= bind(handle, "SDL_SetRenderDrawColor", SetRenderDrawColor, missing);
    ok &= bind(handle, "SDL_SetTextInputRect", SetTextInputRect, missing);
    ok &= bind(handle, "SDL_StartTextInput", StartTextInput, missing);
    ok &= bind(handle, "SDL_StopTextInput", StopTextInput, missing);
    ok &= bind(handle, "SDL_TLSCleanup", TLSCleanup, missing);
    ok &= bind(handle, "SDL_UpdateTexture", UpdateTexture, missing);
    ok &= bind(handle, "SDL_free", free, missing);
    return ok;
}

}  // namespace platform
