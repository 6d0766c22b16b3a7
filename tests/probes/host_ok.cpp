// The program may use the engine (public and internal), its backend, the record format and its own folder.
#include "engine/director.h"
#include "engine/internal/frame_runner.h"
#include "engine/sdl/sdl_platform.h"
#include "host/drivers/running_move.h"
#include "proto/script.h"
