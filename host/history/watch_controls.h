// The keys of a watched game in a window. Costs nothing per frame: it only looks at key presses.
#pragma once

namespace eng {
class FrameRunner;
class Platform;
struct InputEvent;
}  // namespace eng

// The keys of a watched game in a window: Space pauses and resumes, Right arrow or + plays at 2x,
// then 4x, then normal speed again, Escape or closing the window leaves. Nothing the viewer does
// reaches the game. A marker over the game says it is a replay and how it plays: "REPLAY 1x",
// "REPLAY 2x", "REPLAY 4x", "REPLAY paused", and "REPLAY ended" once it holds on its board.
class WatchControls {
public:
    explicit WatchControls(eng::FrameRunner& runner) : runner_(runner) {}
    // Takes the window's input and holds the game on its board (a watched game in a window).
    void take(long watchStart, long watchEnd);
    // Once taken: runs the session before the watched game unseen, and cuts its sounds short.
    void catchUp(eng::Platform& platform);
    bool intercept(const eng::InputEvent& e);  // always true: the viewer never plays
    void frame();                              // after each step: the marker, once the game ended

private:
    eng::FrameRunner& runner_;
    void              mark();
    long              start_ = -1;  // the watched game's first step, once taken
    long              end_ = -1;    // the step it holds at
    double            speed_ = 1;   // the speed to go back to after a pause
    bool              paused_ = false;
    bool              ended_ = false;
};
