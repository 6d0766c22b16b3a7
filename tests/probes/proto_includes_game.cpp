// Forbidden: the record format never includes the game.
#include "app/settings.h"
