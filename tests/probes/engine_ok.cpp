// The engine core may use its own headers.
#include "engine/director.h"
#include "engine/node.h"
