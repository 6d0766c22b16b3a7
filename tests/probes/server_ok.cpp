// The server may use what the program may (the engine, its backend, proto/, host/) and server/.
#include "engine/internal/frame_runner.h"
#include "host/loader/game_library.h"
#include "proto/record_decoder.h"
#include "server/rate_limit.h"
