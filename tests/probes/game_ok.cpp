// The game may use the engine core and its own folders.
#include "app/GameApp.h"
#include "engine/engine.h"
#include "levels/level_layer.h"
