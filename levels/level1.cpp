// level1: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level1.h"

namespace {
// clang-format off
constexpr LaneSpec kLanes[] = {
    // tag, kind, offset L (from the middle of H or W), boat pictures
    {1, LaneKind::West,  fromMiddle(45)},
    {2, LaneKind::East,  fromMiddle(-40)},
    {3, LaneKind::North, fromMiddle(45)},
    {4, LaneKind::South, fromMiddle(-45)},
};
constexpr int kStartOrder[] = {2, 3, 4, 1};  // east, north, south, west

const LevelSpec kLevel = {
    1, "level1", "iPad/levelbg-1-ipad.png", "highscoreL1", &GameApp::highScoreL1,
    "iPad/boat.mp3", "iPad/button.mp3", 3, 4, /*interstitials*/ true, /*stopsLastTarget*/ false,
    kLanes, kStartOrder, &level1::scene,
};
// clang-format on
}  // namespace

const LevelSpec& level1::spec() { return kLevel; }
eng::Scene*      level1::scene() { return sceneWithLayer<level1>(kLevel.name); }
level1*          level1::create() { return createLayer<level1>(); }
bool             level1::init() { return setUp(kLevel); }
