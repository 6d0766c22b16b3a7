// level5: its lanes, picture, high-score key, sounds and crossing times.
#include "levels/level5.h"

namespace {
// clang-format off
constexpr LaneSpec kLanes[] = {
    // tag, kind, offset L (from the middle of H or W, or in steps of W × 0.0833), boat pictures
    {1, LaneKind::West,  fromMiddle(20)},
    {2, LaneKind::East,  fromMiddle(-65)},
    {3, LaneKind::North, spread(2, -35)},
    {4, LaneKind::South, spread(2, 45)},
    {5, LaneKind::North, fromMiddle(45)},    // north-right
    {6, LaneKind::South, fromMiddle(-45)},   // south-right
    {7, LaneKind::North, spread(10, -35)},   // north-right-most
    {8, LaneKind::South, spread(10, 45)},    // south-right-most
};
// east, north, north-right, north-right-most, south, south-right, south-right-most, west
constexpr int kStartOrder[] = {2, 3, 5, 7, 4, 6, 8, 1};

const LevelSpec kLevel = {
    5, "level5", "iPad/levelbg-5-ipad.png", "highscoreL5", &GameApp::highScoreL5,
    "iPad/boat.mp3", "iPad/button.mp3", 3, 5, /*interstitials*/ false, /*stopsLastTarget*/ false,
    kLanes, kStartOrder, &level5::scene,
};
// clang-format on
}  // namespace

const LevelSpec& level5::spec() { return kLevel; }
eng::Scene*      level5::scene() { return sceneWithLayer<level5>(kLevel.name); }
level5*          level5::create() { return createLayer<level5>(); }
bool             level5::init() { return setUp(kLevel); }
