// Level 3: four horizontal lanes, two high and two low, across two vertical lanes; crossings of 4
// to 7 s. A crash also stops the boat spawned last on any lane.
#pragma once

#include "levels/level_layer.h"

class level3 : public LevelLayer {
public:
    static eng::Scene*      scene();
    static level3*          create();
    static const LevelSpec& spec();
    level3() = default;
    bool init() override;

    // The lanes this level adds to the four every level has: spawn, then respawn methods.
    void addTargetWestLower() { spawnLane(5); }
    void addTargetEastLower() { spawnLane(6); }
    void westlower() { addTargetWestLower(); }
    void eastlower() { addTargetEastLower(); }
};
