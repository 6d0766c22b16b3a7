// Forbidden: the game never sees the engine's backend.
#include "engine/sdl/letterbox.h"
