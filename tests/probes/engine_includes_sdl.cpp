// Forbidden: the engine core never sees SDL.
#include <SDL.h>
