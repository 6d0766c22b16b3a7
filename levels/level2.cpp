// level2: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level2.h"

using eng::Scene;

namespace {
// clang-format off
const LevelConfig kConfig = {
    "level2", "iPad/levelbg-2-ipad.png", "highscoreL2", &GameApp::highScoreL2,
    "boat.mp3", "iPad/button.mp3", 3, 4, false, &level2::scene,
};
// clang-format on
}  // namespace

Scene*  level2::scene() { return sceneWithLayer<level2>(kConfig.name); }
level2* level2::create() { return createLayer<level2>(); }

bool level2::init() {
    // clang-format off
    std::vector<Lane> lanes = {
        // tag, kind, offset L, picture count, move field, exit field, image buffers, respawn
        {1, LaneKind::West, [](float, float H, float, float oy) { return H * 0.5f + oy + 45; }, 16,
         &moveWest, &exitWest, westImage, westCrashImage, [this] { west(); }},
        {2, LaneKind::East, [](float, float H, float, float oy) { return H * 0.5f + oy - 40; }, 16,
         &moveEast, &exitEast, eastImage, eastCrashImage, [this] { east(); }},
        {3, LaneKind::North, [](float W, float, float ox, float) { return W * 0.5f + ox + 215; }, 16,
         &moveNorth, &exitNorth, northImage, northCrashImage, [this] { north(); }},
        {4, LaneKind::South, [](float W, float, float ox, float) { return W * 0.5f + ox + 130; }, 13,
         &moveSouth, &exitSouth, southImage, southCrashImage, [this] { south(); }},
    };
    // clang-format on
    return setUp(kConfig, std::move(lanes), [this] {
        addTargetEast();
        addTargetNorth();
        addTargetSouth();
        addTargetWest();
    });
}
