// The engine may use its own headers, public and internal.
#include "engine/director.h"
#include "engine/internal/context.h"
#include "engine/node.h"
