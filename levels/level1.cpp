// level1: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level1.h"

using eng::Scene;

namespace {
// clang-format off
const LevelConfig kConfig = {
    "level1", "iPad/levelbg-1-ipad.png", "highscoreL1", &GameApp::highScoreL1,
    "iPad/boat.mp3", "iPad/button.mp3", 3, 4, true, &level1::scene,
};
// clang-format on
}  // namespace

Scene*  level1::scene() { return sceneWithLayer<level1>(kConfig.name); }
level1* level1::create() { return createLayer<level1>(); }

bool level1::init() {
    // clang-format off
    std::vector<Lane> lanes = {
        // tag, kind, offset L, picture count, move field, exit field, image buffers, respawn
        {1, LaneKind::West, [](float, float H, float, float oy) { return H * 0.5f + oy + 45; }, 16,
         &moveWest, &exitWest, westImage, westCrashImage, [this] { west(); }},
        {2, LaneKind::East, [](float, float H, float, float oy) { return H * 0.5f + oy - 40; }, 16,
         &moveEast, &exitEast, eastImage, eastCrashImage, [this] { east(); }},
        {3, LaneKind::North, [](float W, float, float ox, float) { return W * 0.5f + ox + 45; }, 16,
         &moveNorth, &exitNorth, northImage, northCrashImage, [this] { north(); }},
        {4, LaneKind::South, [](float W, float, float ox, float) { return W * 0.5f + ox - 45; }, 16,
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
