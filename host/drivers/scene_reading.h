// What the program's observers (the bot, the spawn trace) read off the running level's scene graph:
// a level is a colour layer whose first child is the background, and its boats are the
// background's sprites with a lane tag and a boat picture.
#pragma once

#include "engine/actions.h"
#include "engine/node.h"
#include "engine/sprite.h"

// The running level's background sprite, or null when no level runs.
eng::Sprite* runningLevelBackground();
// Whether a child of the background is a boat.
bool isBoat(eng::Node* node);
// The move a node is making now (on its own or as the current part of a sequence), or null.
const eng::MoveTo* runningMove(eng::Node* node);
