// The bot behind --autoplay: reads the running level's boats from the scene graph each frame and
// taps, through the same touch path a player uses, the boat that is about to meet another.
#pragma once

#include <vector>

#include "engine/director.h"

class Autoplay {
public:
    // Looks at the scene and taps at most one boat this frame.
    void frame(eng::EventDispatcher& input, int& touchId);
    // Prints how long the level lasted before the first crash.
    void report(double endTime) const;

private:
    double                  crashAt_ = -1;
    int                     taps_ = 0;
    double                  lastTap_ = -1;
    std::vector<eng::Node*> movers_;  // kept for its capacity: filled every frame
};
