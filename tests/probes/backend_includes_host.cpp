// Forbidden: the backend never includes the program.
#include "host/drivers/running_move.h"
