// Level 5: two horizontal lanes across six vertical lanes spread over the whole width; crossings of
// 5 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level5 : public LevelLayer {
public:
    static eng::Scene*      scene();
    static level5*          create();
    static const LevelSpec& spec();
    level5() = default;
    bool init() override;

    // The lanes this level adds to the four every level has: spawn, then respawn methods.
    void addTargetNorthRight() { spawnLane(5); }
    void addTargetSouthRight() { spawnLane(6); }
    void addTargetNorthRightMost() { spawnLane(7); }
    void addTargetSouthRightMost() { spawnLane(8); }
    void northright() { addTargetNorthRight(); }
    void southright() { addTargetSouthRight(); }
    void northrightmost() { addTargetNorthRightMost(); }
    void southrightmost() { addTargetSouthRightMost(); }
};
