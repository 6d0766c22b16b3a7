// Level 3: four horizontal lanes, two high and two low, across two vertical lanes; crossings of 4 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level3 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level3*     create();
    level3() = default;
    bool init() override;

    // The lanes this level adds to the four every level has: spawn, then respawn methods.
    void addTargetWestLower();
    void addTargetEastLower();
    void westlower();
    void eastlower();

    // Their state.
    eng::Action* moveWestLower = nullptr;
    eng::Action* moveEastLower = nullptr;
    eng::Action* exitWestLower = nullptr;
    eng::Action* exitEastLower = nullptr;
    char         westLowerImage[kImageNameSize] = {};
    char         eastLowerImage[kImageNameSize] = {};
    char         westLowerCrashImage[kImageNameSize] = {};
    char         eastLowerCrashImage[kImageNameSize] = {};
    eng::Sprite* lastTarget = nullptr;  // the boat spawned last on any lane
};
