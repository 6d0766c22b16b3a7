// What the program's observers (the bot, the spawn trace) read of a boat through the engine: the
// move it is making. Which nodes are boats, and of which level, the game says (app/exports.h).
#pragma once

#include "engine/actions.h"
#include "engine/node.h"

// The move a node is making now (on its own or as the current part of a sequence), or null.
const eng::MoveTo* runningMove(eng::Node* node);
