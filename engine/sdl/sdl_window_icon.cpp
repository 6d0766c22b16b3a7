// The window's icon, from a PNG file.
#include "engine/sdl/sdl_window_icon.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/log.h"

namespace eng::sdl {

void setWindowIcon(SDL_Window* window, const std::string& path) {
    if (!window || path.empty()) return;
    SDL_Surface* icon = IMG_Load(path.c_str());
    if (!icon) {
        debugLog("no window icon: cannot load %s (%s)", path.c_str(), IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

}  // namespace eng::sdl
