// Forbidden: the engine never sees SDL.
#include <SDL.h>
