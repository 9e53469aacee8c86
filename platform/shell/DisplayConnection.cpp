/*
 * Returns the X display connection's descriptor behind an SDL window when built with X11 and
 * running on it; a null window, a failed lookup or another system gives none.
 */
#include "platform/shell/DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/media/SdlLibrary.h"

namespace platform {

std::optional<int> DisplayConnection::fileDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const SdlLibrary* sdl = window ? SdlLibrary::shared() : nullptr;
    if (!sdl || !sdl->GetWindowWMInfo(window, &info)) return std::nullopt;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return std::nullopt;
}

}  // namespace platform
