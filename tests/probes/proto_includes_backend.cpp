// Forbidden: the record format never sees the engine's backend.
#include "engine/sdl/letterbox.h"
