// Forbidden: the engine never includes the program.
#include "host/drivers/running_move.h"
