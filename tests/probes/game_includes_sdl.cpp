// Forbidden: the game never sees SDL.
#include <SDL.h>
