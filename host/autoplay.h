// The bot behind --autoplay: reads the running level's boats from the scene graph each frame and
// taps, through the same touch path a player uses, the boat that is about to meet another.
#pragma once

#include "engine/frame_runner.h"

class Autoplay {
public:
    // Looks at the scene and taps at most one boat this frame.
    void frame(eng::FrameRunner& runner);
    // Prints how long the level lasted before the first crash.
    void report(double endTime) const;

private:
    double crashAt_ = -1;
    int    taps_ = 0;
    double lastTap_ = -1;
};
