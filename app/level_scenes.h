// A new scene of level 1 to 5, for the level select and for starting a level directly.
#pragma once

#include "engine/node.h"

eng::Scene* levelScene(int level);
