// The bot behind --autoplay: reads the running level's boats under way each frame (the game's
// exported view, app/exports.h) and taps, through the same touch path a player uses, the boat that
// is about to meet another.
#pragma once

#include <vector>

#include "engine/internal/frame_runner.h"
#include "host/loader/game_library.h"

namespace eng {
class Sprite;
}

class Autoplay {
public:
    explicit Autoplay(GameLibrary::LevelViewQuery levelView) : levelView_(levelView) {}
    // Looks at the scene and taps at most one boat this frame.
    void frame(eng::FrameRunner& runner);
    // Prints how long the level lasted before the first crash.
    void report(double endTime) const;
    // How many taps it made, and where the latest went (view pixels): for replaying its games.
    int       taps() const { return taps_; }
    eng::Vec2 lastTap() const { return lastView_; }

private:
    GameLibrary::LevelViewQuery levelView_;
    double                      crashAt_ = -1;
    int                         taps_ = 0;
    eng::Vec2                   lastView_;
    std::vector<eng::Sprite*>   movers_;  // kept for its capacity: filled every frame
};
