// Level 4: two horizontal lanes across four vertical lanes, two left and two right; crossings of 4 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level4 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level4*     create();
    level4() = default;
    bool init() override;

    // The lanes this level adds to the four every level has: spawn, then respawn methods.
    void addTargetNorthRight();
    void addTargetSouthRight();
    void northright();
    void southright();

    // Their state.
    eng::Action* moveNorthRight = nullptr;
    eng::Action* moveSouthRight = nullptr;
    eng::Action* exitNorthRight = nullptr;
    eng::Action* exitSouthRight = nullptr;
    char         northRightImage[kImageNameSize] = {};
    char         southRightImage[kImageNameSize] = {};
    char         northRightCrashImage[kImageNameSize] = {};
    char         southRightCrashImage[kImageNameSize] = {};
};
