// Forbidden: the engine never includes the game.
#include "levels/level_layer.h"
