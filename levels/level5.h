// Level 5: two horizontal lanes across six vertical lanes spread over the whole width; crossings of 5 to 7 s.
#pragma once

#include "levels/level_layer.h"

class level5 : public LevelLayer {
public:
    static eng::Scene* scene();
    static level5*     create();
    level5() = default;
    bool init() override;

    // The lanes this level adds to the four every level has: spawn, then respawn methods.
    void addTargetNorthRight();
    void addTargetSouthRight();
    void addTargetNorthRightMost();
    void addTargetSouthRightMost();
    void northright();
    void southright();
    void northrightmost();
    void southrightmost();

    // Their state.
    // south-right-most.
    eng::Action* moveNorthRight = nullptr;
    eng::Action* moveSouthRight = nullptr;
    eng::Action* moveNorthRightMost = nullptr;
    eng::Action* moveSouthRightMost = nullptr;
    eng::Action* exitNorthRight = nullptr;
    eng::Action* exitSouthRight = nullptr;
    eng::Action* exitNorthRightMost = nullptr;
    eng::Action* exitSouthRightMost = nullptr;
    char         northRightImage[kImageNameSize] = {};
    char         southRightImage[kImageNameSize] = {};
    char         northRightMostImage[kImageNameSize] = {};
    char         southRightMostImage[kImageNameSize] = {};
    char         northRightCrashImage[kImageNameSize] = {};
    char         southRightCrashImage[kImageNameSize] = {};
    char         northRightMostCrashImage[kImageNameSize] = {};
    char         southRightMostCrashImage[kImageNameSize] = {};
};
