// Forbidden: the game never includes the record format (the program records it).
#include "proto/script.h"
