// What the canvas's files share (sdl_canvas.h): the frame's pixel format and rectangles for SDL.
#pragma once

#include <SDL.h>

#include "engine/sdl/draw_list.h"

namespace eng::sdl {

inline constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_ARGB8888;

inline SDL_Rect toSdl(const PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace eng::sdl
