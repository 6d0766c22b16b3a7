// Forbidden: the backend never includes the program.
#include "host/drivers/script.h"
