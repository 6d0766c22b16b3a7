// level2: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level2.h"

namespace {
// clang-format off
constexpr LaneSpec kLanes[] = {
    // tag, kind, offset L (from the middle of H or W), boat pictures
    {1, LaneKind::West,  fromMiddle(45)},
    {2, LaneKind::East,  fromMiddle(-40)},
    {3, LaneKind::North, fromMiddle(215)},
    {4, LaneKind::South, fromMiddle(130), 13},
};
constexpr int kStartOrder[] = {2, 3, 4, 1};  // east, north, south, west

const LevelSpec kLevel = {
    2, "level2", "iPad/levelbg-2-ipad.png", "highscoreL2", &GameApp::highScoreL2,
    "boat.mp3", "iPad/button.mp3", 3, 4, /*interstitials*/ false, /*stopsLastTarget*/ false,
    kLanes, kStartOrder, &level2::scene,
};
// clang-format on
}  // namespace

const LevelSpec& level2::spec() { return kLevel; }
eng::Scene*      level2::scene() { return sceneWithLayer<level2>(kLevel.name); }
level2*          level2::create() { return createLayer<level2>(); }
bool             level2::init() { return setUp(kLevel); }
