// Forbidden: the record format and the world protocol stand below the program.
#include "host/drivers/running_move.h"
