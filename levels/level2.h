// Level 2: the vertical lanes cross right of the middle; the south lane sails only boats 1 to 13.
#pragma once

#include "levels/level_layer.h"

class level2 : public LevelLayer {
public:
    static eng::Scene*      scene();
    static level2*          create();
    static const LevelSpec& spec();
    level2() = default;
    bool init() override;
};
