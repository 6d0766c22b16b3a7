// Forbidden: the game never sees the engine's backend.
#include "engine/sdl/sdl_input.h"
