// Forbidden: the engine never includes the program.
#include "host/drivers/autoplay.h"
