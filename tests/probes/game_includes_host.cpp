// Forbidden: the game never includes the program.
#include "host/autoplay.h"
