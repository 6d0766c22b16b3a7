// Level 3: four horizontal lanes, two high and two low, across two vertical lanes; crossings of 4 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level3 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level3*     create();
    level3() = default;
    bool init() override;

    // Spawn methods: each puts the lane's next boat on its way.
    void addTargetWest();
    void addTargetEast();
    void addTargetWestLower();
    void addTargetEastLower();
    void addTargetNorth();
    void addTargetSouth();
    // Respawn methods: called when a lane's boat reaches its end point.
    void west();
    void east();
    void westlower();
    void eastlower();
    void north();
    void south();

    // Lane state, in lane order: west, east, west-lower, east-lower, north, south.
    eng::Action* moveWest = nullptr;
    eng::Action* moveEast = nullptr;
    eng::Action* moveWestLower = nullptr;
    eng::Action* moveEastLower = nullptr;
    eng::Action* moveNorth = nullptr;
    eng::Action* moveSouth = nullptr;
    eng::Action* exitWest = nullptr;
    eng::Action* exitEast = nullptr;
    eng::Action* exitWestLower = nullptr;
    eng::Action* exitEastLower = nullptr;
    eng::Action* exitNorth = nullptr;
    eng::Action* exitSouth = nullptr;
    char         westImage[kImageBuffer] = {};
    char         eastImage[kImageBuffer] = {};
    char         westLowerImage[kImageBuffer] = {};
    char         eastLowerImage[kImageBuffer] = {};
    char         northImage[kImageBuffer] = {};
    char         southImage[kImageBuffer] = {};
    char         westCrashImage[kImageBuffer] = {};
    char         eastCrashImage[kImageBuffer] = {};
    char         westLowerCrashImage[kImageBuffer] = {};
    char         eastLowerCrashImage[kImageBuffer] = {};
    char         northCrashImage[kImageBuffer] = {};
    char         southCrashImage[kImageBuffer] = {};
    eng::Sprite* lastTarget = nullptr;  // the boat spawned last on any lane
};
