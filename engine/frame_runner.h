// The frame loop: what turns a platform and an application into a running game.
//
// Every step is a fixed 1/60 s, in a window as headless, so a windowed game and its headless replay
// are the same game. One step: stamp the trace clock, run the program's due work (a script), read
// the platform's input (window events become taps, keys, focus and lifecycle calls), let the program act
// (a bot), step the director, then let observers look (a spawn trace).
//
// Headless, steps run back to back as fast as the machine allows and nothing is drawn unless a
// picture is asked for. In a window the steps follow the platform's clock: each display frame runs
// the steps that are due (several after a stall, at most a quarter of a second's worth, never a
// longer step), draws once and sleeps until the next step is due.
#pragma once

#include <functional>

#include "engine/base.h"

namespace eng {

class Application;
class Platform;
struct InputEvent;

class FrameRunner {
public:
    static constexpr double kStep = 1.0 / 60;

    struct Limits {
        double seconds = -1;  // stop once this much game time has passed (negative: no limit)
        long   frames = -1;   // stop after this many steps (negative: no limit)
    };

    FrameRunner(Application& app, Platform& platform, bool headless, Limits limits);

    // The program's hooks, each called once per step.
    std::function<void()>                  beforeInput;  // due script commands (may tap, key, quit)
    std::function<void()>                  beforeStep;   // while the game animates: a bot
    std::function<void()>                  afterStep;    // observers of what the step did
    std::function<void(const InputEvent&)> onInput;      // every event read from the platform

    void run();    // steps until quit() or a limit
    bool frame();  // one display frame (headless: one step); false once the run is over
    void quit() { quit_ = true; }
    bool done() const { return quit_; }

    // Input as a player gives it, through the engine's dispatcher: a touch in view pixels that
    // begins and ends at once (a new touch id each), a key pressed and released.
    void tap(Vec2 view);
    void key(int code);
    // The window lost or regained the keyboard focus: traced, then the application's focus hook.
    void focus(bool focused);

    long   steps() const { return steps_; }
    double time() const { return static_cast<double>(steps_) * kStep; }  // game seconds so far

private:
    bool limitReached() const;
    bool step(bool draw);  // false: the run is over
    void pollInput();
    void deliver(const InputEvent& e);

    Application& app_;
    Platform&    platform_;
    bool         headless_;
    Limits       limits_;
    long         steps_ = 0;
    int          touchId_ = 0;
    bool         quit_ = false;
    bool         hidden_ = false;  // the window is minimised or hidden: the game is in the background
    double       lastClock_ = -1;  // the platform's clock at the last display frame (window only)
    double       owed_ = 0;        // game time the clock has run ahead of the steps (window only)
};

}  // namespace eng
