// What the program's players read of a running level's harbour: the boats under way with their
// paths, and when two of them would meet. The bot (autoplay.h) and the keyboard's player
// (key_play.h) judge the same way, through the game's exported view (app/exports.h) and the
// engine's nodes. Reads only what moves, never the boats parked beyond the edges.
#pragma once

#include <vector>

#include "app/exports.h"
#include "engine/base.h"

namespace eng {
class Node;
class Sprite;
}  // namespace eng

struct HarbourBoat {
    eng::Sprite* node = nullptr;
    eng::Vec2    pos, to;
    double       left = 0;  // seconds until it reaches `to`
    bool         horizontal = false;
    bool         crossing = false;  // on its slow crossing (not tapped yet)
    eng::Size    size;
};

// The level's boats under way, in the order the scene holds them (which settles ties). `movers`
// is scratch kept for its capacity.
void readHarbour(const SkerrowLevelView& level, std::vector<eng::Sprite*>& movers,
                 std::vector<HarbourBoat>& out);
// The first moment within `horizon` seconds at which `b` touches a boat of the other direction,
// each on its path (`margin` view pixels to spare); -1 when none.
double firstMeeting(const HarbourBoat& b, const std::vector<HarbourBoat>& all, double horizon, float margin);
// Whether a tap now would send `b` off safely: its 0.5 s dash to its lane's end meets no boat.
bool dashIsClear(const HarbourBoat& b, const std::vector<HarbourBoat>& all);
// Whether the boat is inside the harbour's picture (its background, of size `bg`).
bool inHarbour(const HarbourBoat& b, eng::Size bg);
// Where to tap the boat, in view pixels: on it, but never on the button strip in the bottom-right
// corner.
eng::Vec2 tapPoint(const HarbourBoat& b, eng::Node* background);
