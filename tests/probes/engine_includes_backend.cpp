// Forbidden: the engine core does not know its backends.
#include "engine/sdl/sdl_input.h"
