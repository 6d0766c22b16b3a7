// Level 5: two horizontal lanes across six vertical lanes spread over the whole width; crossings of 5 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level5 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level5*     create();
    level5() = default;
    bool init() override;

    // Spawn methods: each puts the lane's next boat on its way.
    void addTargetWest();
    void addTargetEast();
    void addTargetNorth();
    void addTargetSouth();
    void addTargetNorthRight();
    void addTargetSouthRight();
    void addTargetNorthRightMost();
    void addTargetSouthRightMost();
    // Respawn methods: called when a lane's boat reaches its end point.
    void west();
    void east();
    void north();
    void south();
    void northright();
    void southright();
    void northrightmost();
    void southrightmost();

    // Lane state, in lane order: west, east, north, south, north-right, south-right, north-right-most,
    // south-right-most.
    eng::Action* moveWest = nullptr;
    eng::Action* moveEast = nullptr;
    eng::Action* moveNorth = nullptr;
    eng::Action* moveSouth = nullptr;
    eng::Action* moveNorthRight = nullptr;
    eng::Action* moveSouthRight = nullptr;
    eng::Action* moveNorthRightMost = nullptr;
    eng::Action* moveSouthRightMost = nullptr;
    eng::Action* exitWest = nullptr;
    eng::Action* exitEast = nullptr;
    eng::Action* exitNorth = nullptr;
    eng::Action* exitSouth = nullptr;
    eng::Action* exitNorthRight = nullptr;
    eng::Action* exitSouthRight = nullptr;
    eng::Action* exitNorthRightMost = nullptr;
    eng::Action* exitSouthRightMost = nullptr;
    char         westImage[kImageBuffer] = {};
    char         eastImage[kImageBuffer] = {};
    char         northImage[kImageBuffer] = {};
    char         southImage[kImageBuffer] = {};
    char         northRightImage[kImageBuffer] = {};
    char         southRightImage[kImageBuffer] = {};
    char         northRightMostImage[kImageBuffer] = {};
    char         southRightMostImage[kImageBuffer] = {};
    char         westCrashImage[kImageBuffer] = {};
    char         eastCrashImage[kImageBuffer] = {};
    char         northCrashImage[kImageBuffer] = {};
    char         southCrashImage[kImageBuffer] = {};
    char         northRightCrashImage[kImageBuffer] = {};
    char         southRightCrashImage[kImageBuffer] = {};
    char         northRightMostCrashImage[kImageBuffer] = {};
    char         southRightMostCrashImage[kImageBuffer] = {};
};
