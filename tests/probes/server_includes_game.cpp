// Forbidden: the server replays games through the game library's exported functions only.
#include "app/settings.h"
