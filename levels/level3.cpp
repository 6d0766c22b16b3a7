// level3: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level3.h"

namespace {
// clang-format off
constexpr LaneSpec kLanes[] = {
    // tag, kind, offset L (from the middle of H or W), boat pictures
    {1, LaneKind::West,  fromMiddle(160)},
    {2, LaneKind::East,  fromMiddle(80)},
    {5, LaneKind::West,  fromMiddle(-270)},  // west-lower
    {6, LaneKind::East,  fromMiddle(-185)},  // east-lower
    {3, LaneKind::North, fromMiddle(45)},
    {4, LaneKind::South, fromMiddle(-45)},
};
constexpr int kStartOrder[] = {2, 6, 3, 4, 1, 5};  // east, east-lower, north, south, west, west-lower

const LevelSpec kLevel = {
    3, "level3", "iPad/levelbg-3-ipad.png", "highscoreL3", &GameApp::highScoreL3,
    "iPad/boat.mp3", "button.mp3", 4, 4, /*interstitials*/ false, /*stopsLastTarget*/ true,
    kLanes, kStartOrder, &level3::scene,
};
// clang-format on
}  // namespace

const LevelSpec& level3::spec() { return kLevel; }
eng::Scene*      level3::scene() { return sceneWithLayer<level3>(kLevel.name); }
level3*          level3::create() { return createLayer<level3>(); }
bool             level3::init() { return setUp(kLevel); }
