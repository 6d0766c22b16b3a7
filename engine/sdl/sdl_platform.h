// The SDL2 backend's factory: the engine's Platform on a desktop window or an off-screen surface.
//
// Only the program (and tests of the backend) include this; the game never sees which backend runs.
#pragma once

#include "engine/internal/platform.h"

namespace eng::sdl {

// A new, unopened platform; open() it with a PlatformConfig. The caller owns it.
Platform* createPlatform();

}  // namespace eng::sdl
