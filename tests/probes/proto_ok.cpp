// The record format and the world protocol may use the engine (public and internal) and proto/.
#include "engine/event_dispatcher.h"
#include "engine/internal/frame_runner.h"
#include "proto/record_decoder.h"
#include "proto/world_proto.h"
