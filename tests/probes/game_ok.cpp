// The game may use the engine's public headers and its own folders.
#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "levels/level_layer.h"
