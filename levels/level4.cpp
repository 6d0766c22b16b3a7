// level4: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level4.h"

namespace {
// clang-format off
constexpr LaneSpec kLanes[] = {
    // tag, kind, offset L (from the middle of H or W), boat pictures
    {1, LaneKind::West,  fromMiddle(45)},
    {2, LaneKind::East,  fromMiddle(-40)},
    {3, LaneKind::North, fromMiddle(-130)},
    {4, LaneKind::South, fromMiddle(-210)},
    {5, LaneKind::North, fromMiddle(210)},   // north-right
    {6, LaneKind::South, fromMiddle(130)},   // south-right
};
constexpr int kStartOrder[] = {2, 3, 5, 4, 6, 1};  // east, north, north-right, south, south-right, west

const LevelSpec kLevel = {
    4, "level4", "iPad/levelbg-4-ipad.png", "highscoreL4", &GameApp::highScoreL4,
    "iPad/boat.mp3", "iPad/button.mp3", 4, 4, /*interstitials*/ false, /*stopsLastTarget*/ false,
    kLanes, kStartOrder, &level4::scene,
};
// clang-format on
}  // namespace

const LevelSpec& level4::spec() { return kLevel; }
eng::Scene*      level4::scene() { return sceneWithLayer<level4>(kLevel.name); }
level4*          level4::create() { return createLayer<level4>(); }
bool             level4::init() { return setUp(kLevel); }
