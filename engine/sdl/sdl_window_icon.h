// The window's icon (what the window manager shows in the task bar and the window list; on X11 it
// becomes _NET_WM_ICON). Cost: one PNG decode when the window opens.
#pragma once

#include <string>

struct SDL_Window;

namespace eng::sdl {

// Gives the window the picture at path; a missing or unreadable picture leaves the default icon
// and logs one line.
void setWindowIcon(SDL_Window* window, const std::string& path);

}  // namespace eng::sdl
