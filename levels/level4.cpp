// level4: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level4.h"

using eng::Scene;

namespace {
// clang-format off
const LevelConfig kConfig = {
    "level4", "iPad/levelbg-4-ipad.png", "highscoreL4", &GameApp::highScoreL4,
    "iPad/boat.mp3", "iPad/button.mp3", 4, 4, false, &level4::scene,
};
// clang-format on
}  // namespace

Scene*  level4::scene() { return sceneWithLayer<level4>(kConfig.name); }
level4* level4::create() { return createLayer<level4>(); }

bool level4::init() {
    // clang-format off
    std::vector<Lane> lanes = {
        // tag, kind, offset L, picture count, move field, exit field, image buffers, respawn
        {1, LaneKind::West, [](float, float H, float, float oy) { return H * 0.5f + oy + 45; }, 16,
         &moveWest, &exitWest, westImage, westCrashImage, [this] { west(); }},
        {2, LaneKind::East, [](float, float H, float, float oy) { return H * 0.5f + oy - 40; }, 16,
         &moveEast, &exitEast, eastImage, eastCrashImage, [this] { east(); }},
        {3, LaneKind::North, [](float W, float, float ox, float) { return W * 0.5f + ox - 130; }, 16,
         &moveNorth, &exitNorth, northImage, northCrashImage, [this] { north(); }},
        {4, LaneKind::South, [](float W, float, float ox, float) { return W * 0.5f + ox - 210; }, 16,
         &moveSouth, &exitSouth, southImage, southCrashImage, [this] { south(); }},
        {5, LaneKind::North, [](float W, float, float ox, float) { return W * 0.5f + ox + 210; }, 16,
         &moveNorthRight, &exitNorthRight, northRightImage, northRightCrashImage, [this] { northright(); }},
        {6, LaneKind::South, [](float W, float, float ox, float) { return W * 0.5f + ox + 130; }, 16,
         &moveSouthRight, &exitSouthRight, southRightImage, southRightCrashImage, [this] { southright(); }},
    };
    // clang-format on
    return setUp(kConfig, std::move(lanes), [this] {
        addTargetEast();
        addTargetNorth();
        addTargetNorthRight();
        addTargetSouth();
        addTargetSouthRight();
        addTargetWest();
    });
}

void level4::addTargetNorthRight() { spawnLane(5); }
void level4::addTargetSouthRight() { spawnLane(6); }

void level4::northright() { addTargetNorthRight(); }
void level4::southright() { addTargetSouthRight(); }
