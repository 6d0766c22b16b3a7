// Level scenes by number.
#include "app/level_scenes.h"

#include "levels/level1.h"
#include "levels/level2.h"
#include "levels/level3.h"
#include "levels/level4.h"
#include "levels/level5.h"

// Turns a level number into a new scene of that level; other numbers give null, which
// skerrow_start_level tests before replacing the running scene.
eng::Scene* levelScene(int level) {
    switch (level) {
        case 1:
            return level1::scene();
        case 2:
            return level2::scene();
        case 3:
            return level3::scene();
        case 4:
            return level4::scene();
        case 5:
            return level5::scene();
        default:
            return nullptr;
    }
}
