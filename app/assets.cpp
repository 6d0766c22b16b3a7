// The game's files, from the level tables and the scenes' own pictures and sounds.
#include "app/assets.h"

#include <algorithm>

#include "levels/level1.h"
#include "levels/level2.h"
#include "levels/level3.h"
#include "levels/level4.h"
#include "levels/level5.h"

namespace {
// What the title, the level select, the heads-up display, the board and the controls show and play.
// clang-format off
const char* const kSceneFiles[] = {
    "fonts/arial.ttf",
    "iPad/bg.mp3", "iPad/button.mp3", "iPad/carsh.mp3", "iPad/screen.mp3",
    "iPad/Home-ipad.png", "iPad/Play-ipad.png", "iPad/bg-ipad.png", "iPad/blackScreen-ipad.png",
    "iPad/game-over-ipad.png", "iPad/homeicon-ipad.png", "iPad/lblbackground-ipad.png",
    "iPad/lblscore-ipad.png", "iPad/levels-box-ipad.png", "iPad/levels-ipad.png", "iPad/menu-ipad.png",
    "iPad/menuicon-ipad.png", "iPad/more-ipad.png", "iPad/pauseicon-ipad.png", "iPad/playicon-ipad.png",
    "iPad/restart-ipad.png", "iPad/score-board-ipad.png", "iPad/share-bg.png", "iPad/share.png",
    "iPad/skerrow-box-ipad.png", "iPad/skerrow-ipad.png", "iPad/smoke1.png",
    "iPad/soundofficon-ipad.png", "iPad/soundonicon-ipad.png",
    "iPad/Level1.png", "iPad/Level2.png", "iPad/Level3.png", "iPad/Level4.png", "iPad/Level5.png",
};
// clang-format on

std::vector<std::string> makeList() {
    std::vector<std::string> names;
    // A linear search keeps only the first occurrence, so a sound that several levels name is
    // listed once and the order stays that of the calls below.
    auto                     add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const char* name : kSceneFiles) add(name);
    // Ends as the largest picture count of any lane in the five levels; it stays 0, and adds no
    // boat names, if there are no lanes.
    int pictures = 0;
    for (const LevelSpec* level :
         {&level1::spec(), &level2::spec(), &level3::spec(), &level4::spec(), &level5::spec()}) {
        add(level->background);
        add(level->tapSound);
        add(level->replaySound);
        for (const LaneSpec& lane : level->lanes) pictures = std::max(pictures, lane.pictures);
    }
    // Boat pictures are numbered from 1 without gaps: lanes with 3 and 5 pictures give boat1.png
    // to boat5.png.
    for (int n = 1; n <= pictures; ++n) add("iPad/boat" + std::to_string(n) + ".png");
    return names;
}
}  // namespace

const std::vector<std::string>& gameAssets() {
    // Built on the first call and kept until the process ends. skerrow_assets hands out pointers
    // into these strings, so the list must not be changed or rebuilt afterwards.
    static const std::vector<std::string> names = makeList();
    return names;
}
