// level5: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level5.h"

using eng::Scene;

namespace {
// clang-format off
const LevelConfig kConfig = {
    "level5", "iPad/levelbg-5-ipad.png", "highscoreL5", &GameApp::highScoreL5,
    "iPad/boat.mp3", "iPad/button.mp3", 3, 5, false, &level5::scene,
};
// clang-format on
}  // namespace

Scene*  level5::scene() { return sceneWithLayer<level5>(kConfig.name); }
level5* level5::create() { return createLayer<level5>(); }

bool level5::init() {
    // clang-format off
    std::vector<Lane> lanes = {
        // tag, kind, offset L, picture count, move field, exit field, image buffers, respawn
        {1, LaneKind::West, [](float, float H, float, float oy) { return H * 0.5f + oy + 20; }, 16,
         &moveWest, &exitWest, westImage, westCrashImage, [this] { west(); }},
        {2, LaneKind::East, [](float, float H, float, float oy) { return H * 0.5f + oy - 65; }, 16,
         &moveEast, &exitEast, eastImage, eastCrashImage, [this] { east(); }},
        {3, LaneKind::North, [](float W, float, float, float) { return static_cast<float>((W * 0.0833) * 2 - 35); }, 16,
         &moveNorth, &exitNorth, northImage, northCrashImage, [this] { north(); }},
        {4, LaneKind::South, [](float W, float, float, float) { return static_cast<float>((W * 0.0833) * 2 + 45); }, 16,
         &moveSouth, &exitSouth, southImage, southCrashImage, [this] { south(); }},
        {5, LaneKind::North, [](float W, float, float ox, float) { return W * 0.5f + ox + 45; }, 16,
         &moveNorthRight, &exitNorthRight, northRightImage, northRightCrashImage, [this] { northright(); }},
        {6, LaneKind::South, [](float W, float, float ox, float) { return W * 0.5f + ox - 45; }, 16,
         &moveSouthRight, &exitSouthRight, southRightImage, southRightCrashImage, [this] { southright(); }},
        {7, LaneKind::North, [](float W, float, float, float) { return static_cast<float>((W * 0.0833) * 10 - 35); }, 16,
         &moveNorthRightMost, &exitNorthRightMost, northRightMostImage, northRightMostCrashImage, [this] { northrightmost(); }},
        {8, LaneKind::South, [](float W, float, float, float) { return static_cast<float>((W * 0.0833) * 10 + 45); }, 16,
         &moveSouthRightMost, &exitSouthRightMost, southRightMostImage, southRightMostCrashImage, [this] { southrightmost(); }},
    };
    // clang-format on
    return setUp(kConfig, std::move(lanes), [this] {
        addTargetEast();
        addTargetNorth();
        addTargetNorthRight();
        addTargetNorthRightMost();
        addTargetSouth();
        addTargetSouthRight();
        addTargetSouthRightMost();
        addTargetWest();
    });
}

void level5::addTargetNorthRight() { spawnLane(5); }
void level5::addTargetSouthRight() { spawnLane(6); }
void level5::addTargetNorthRightMost() { spawnLane(7); }
void level5::addTargetSouthRightMost() { spawnLane(8); }

void level5::northright() { addTargetNorthRight(); }
void level5::southright() { addTargetSouthRight(); }
void level5::northrightmost() { addTargetNorthRightMost(); }
void level5::southrightmost() { addTargetSouthRightMost(); }
