// Forbidden: the engine does not know its backends.
#include "engine/sdl/letterbox.h"
