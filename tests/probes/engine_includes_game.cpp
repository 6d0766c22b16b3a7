// Forbidden: the engine never includes the game.
#include "app/settings.h"
