// Forbidden: the backend never includes the game.
#include "app/settings.h"
