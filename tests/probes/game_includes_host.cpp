// Forbidden: the game never includes the program.
#include "host/drivers/script.h"
