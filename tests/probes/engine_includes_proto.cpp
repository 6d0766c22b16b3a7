// Forbidden: the engine never includes the record format it is below.
#include "proto/script.h"
