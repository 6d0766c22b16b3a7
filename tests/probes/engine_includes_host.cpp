// Forbidden: the engine never includes the program.
#include "host/drivers/script.h"
