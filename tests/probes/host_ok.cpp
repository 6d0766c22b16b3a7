// The program may use the engine, its backend and its own folder.
#include "engine/director.h"
#include "engine/sdl/sdl_platform.h"
#include "host/drivers/script.h"
