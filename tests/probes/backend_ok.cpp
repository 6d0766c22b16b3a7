// The backend may use the engine, public and internal, its own folder and SDL.
#include <SDL.h>

#include "engine/director.h"
#include "engine/internal/platform.h"
#include "engine/sdl/sdl_input.h"
