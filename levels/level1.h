// Level 1: two horizontal and two vertical lanes crossing in the middle of the harbour; crossings
// of 4 to 6 s.
#pragma once

#include "levels/level_layer.h"

class level1 : public LevelLayer {
public:
    static eng::Scene*      scene();
    static level1*          create();
    static const LevelSpec& spec();
    level1() = default;
    bool init() override;
};
