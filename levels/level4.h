// Level 4: two horizontal lanes across four vertical lanes, two left and two right; crossings of 4
// to 7 s.
#pragma once

#include "levels/level_layer.h"

class level4 : public LevelLayer {
public:
    static eng::Scene*      scene();
    static level4*          create();
    static const LevelSpec& spec();
    level4() = default;
    bool init() override;

    // The lanes this level adds to the four every level has: spawn, then respawn methods.
    void addTargetNorthRight() { spawnLane(5); }
    void addTargetSouthRight() { spawnLane(6); }
    void northright() { addTargetNorthRight(); }
    void southright() { addTargetSouthRight(); }
};
