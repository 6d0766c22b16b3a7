// Forbidden: the engine never includes the program.
#include "host/autoplay.h"
