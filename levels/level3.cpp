// level3: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level3.h"

using eng::Scene;

namespace {
// clang-format off
const LevelConfig kConfig = {
    "level3", "iPad/levelbg-3-ipad.png", "highscoreL3", &GameApp::highScoreL3,
    "iPad/boat.mp3", "button.mp3", 4, 4, false, &level3::scene,
};
// clang-format on
}  // namespace

Scene*  level3::scene() { return sceneWithLayer<level3>(kConfig.name); }
level3* level3::create() { return createLayer<level3>(); }

bool level3::init() {
    // clang-format off
    std::vector<Lane> lanes = {
        // tag, kind, offset L, picture count, move field, exit field, image buffers, respawn
        {1, LaneKind::West, [](float, float H, float, float oy) { return H * 0.5f + oy + 160; }, 16,
         &moveWest, &exitWest, westImage, westCrashImage, [this] { west(); }},
        {2, LaneKind::East, [](float, float H, float, float oy) { return H * 0.5f + oy + 80; }, 16,
         &moveEast, &exitEast, eastImage, eastCrashImage, [this] { east(); }},
        {5, LaneKind::West, [](float, float H, float, float oy) { return H * 0.5f + oy - 270; }, 16,
         &moveWestLower, &exitWestLower, westLowerImage, westLowerCrashImage, [this] { westlower(); }},
        {6, LaneKind::East, [](float, float H, float, float oy) { return H * 0.5f + oy - 185; }, 16,
         &moveEastLower, &exitEastLower, eastLowerImage, eastLowerCrashImage, [this] { eastlower(); }},
        {3, LaneKind::North, [](float W, float, float ox, float) { return W * 0.5f + ox + 45; }, 16,
         &moveNorth, &exitNorth, northImage, northCrashImage, [this] { north(); }},
        {4, LaneKind::South, [](float W, float, float ox, float) { return W * 0.5f + ox - 45; }, 16,
         &moveSouth, &exitSouth, southImage, southCrashImage, [this] { south(); }},
    };
    // clang-format on
    return setUp(
        kConfig, std::move(lanes),
        [this] {
            addTargetEast();
            addTargetEastLower();
            addTargetNorth();
            addTargetSouth();
            addTargetWest();
            addTargetWestLower();
        },
        &lastTarget);
}

void level3::addTargetWestLower() { spawnLane(5); }
void level3::addTargetEastLower() { spawnLane(6); }

void level3::westlower() { addTargetWestLower(); }
void level3::eastlower() { addTargetEastLower(); }
