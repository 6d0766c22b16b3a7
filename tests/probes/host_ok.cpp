// The program may use the engine (public and internal), its backend and its own folder.
#include "engine/director.h"
#include "engine/internal/frame_runner.h"
#include "engine/sdl/sdl_platform.h"
#include "host/drivers/script.h"
