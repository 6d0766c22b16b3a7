// Level 1: two horizontal and two vertical lanes crossing in the middle of the harbour; crossings of 4 to 6
// s.
#pragma once

#include "levels/level_layer.h"

class level1 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level1*     create();
    level1() = default;
    bool init() override;

    // Spawn methods: each puts the lane's next boat on its way.
    void addTargetWest();
    void addTargetEast();
    void addTargetNorth();
    void addTargetSouth();
    // Respawn methods: called when a lane's boat reaches its end point.
    void west();
    void east();
    void north();
    void south();

    // Lane state, in lane order: west, east, north, south.
    eng::Action* moveWest = nullptr;
    eng::Action* moveEast = nullptr;
    eng::Action* moveNorth = nullptr;
    eng::Action* moveSouth = nullptr;
    eng::Action* exitWest = nullptr;
    eng::Action* exitEast = nullptr;
    eng::Action* exitNorth = nullptr;
    eng::Action* exitSouth = nullptr;
    char         westImage[kImageBuffer] = {};
    char         eastImage[kImageBuffer] = {};
    char         northImage[kImageBuffer] = {};
    char         southImage[kImageBuffer] = {};
    char         westCrashImage[kImageBuffer] = {};
    char         eastCrashImage[kImageBuffer] = {};
    char         northCrashImage[kImageBuffer] = {};
    char         southCrashImage[kImageBuffer] = {};
};
