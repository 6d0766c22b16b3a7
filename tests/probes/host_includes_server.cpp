// Forbidden: the program never includes the server.
#include "server/rate_limit.h"
