// Level 4: two horizontal lanes across four vertical lanes, two left and two right; crossings of 4 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level4 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level4*     create();
    level4() = default;
    bool init() override;

    // Spawn methods: each puts the lane's next boat on its way.
    void addTargetWest();
    void addTargetEast();
    void addTargetNorth();
    void addTargetSouth();
    void addTargetNorthRight();
    void addTargetSouthRight();
    // Respawn methods: called when a lane's boat reaches its end point.
    void west();
    void east();
    void north();
    void south();
    void northright();
    void southright();

    // Lane state, in lane order: west, east, north, south, north-right, south-right.
    eng::Action* moveWest = nullptr;
    eng::Action* moveEast = nullptr;
    eng::Action* moveNorth = nullptr;
    eng::Action* moveSouth = nullptr;
    eng::Action* moveNorthRight = nullptr;
    eng::Action* moveSouthRight = nullptr;
    eng::Action* exitWest = nullptr;
    eng::Action* exitEast = nullptr;
    eng::Action* exitNorth = nullptr;
    eng::Action* exitSouth = nullptr;
    eng::Action* exitNorthRight = nullptr;
    eng::Action* exitSouthRight = nullptr;
    char         westImage[kImageBuffer] = {};
    char         eastImage[kImageBuffer] = {};
    char         northImage[kImageBuffer] = {};
    char         southImage[kImageBuffer] = {};
    char         northRightImage[kImageBuffer] = {};
    char         southRightImage[kImageBuffer] = {};
    char         westCrashImage[kImageBuffer] = {};
    char         eastCrashImage[kImageBuffer] = {};
    char         northCrashImage[kImageBuffer] = {};
    char         southCrashImage[kImageBuffer] = {};
    char         northRightCrashImage[kImageBuffer] = {};
    char         southRightCrashImage[kImageBuffer] = {};
};
