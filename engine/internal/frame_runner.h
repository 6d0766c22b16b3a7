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
// longer step), draws once and sleeps until the next step is due, reckoned after the drawing: a
// frame that ran late is followed by no sleep at all, and where presenting waits for the display
// (vsync) that wait is the pacing. A window can run its clock faster
// (a replay at 2x or 4x: more steps per display frame, each still 1/60 s) or hold it (no steps; the
// frame is drawn and input is read, so the program can let go again).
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

    // What the program gives the game besides the platform's events (see tap, key, background).
    enum class Given { Tap, Key, Background, Foreground, FocusLost, FocusGained };

    // The program's hooks, each called once per step.
    std::function<void()>                  beforeInput;  // due script commands (may tap, key, quit)
    std::function<void()>                  beforeStep;   // while the game animates: a bot
    std::function<void()>                  afterStep;    // observers of what the step did
    std::function<void(const InputEvent&)> onInput;      // every event read from the platform
    // Window events the program keeps for itself (a replay's own keys): true, and the game never
    // sees the event.
    std::function<bool(const InputEvent&)> interceptInput;
    // Recorders: every platform-style event as it reaches the game (read from the platform or
    // replayed with inject), and everything given through tap, key, background, foreground, focus.
    std::function<void(const InputEvent&)>          onDeliver;
    std::function<void(Given, Vec2 view, int code)> onGiven;

    void run();    // steps until quit() or a limit
    bool frame();  // one display frame (headless: one step); false once the run is over
    void quit() { quit_ = true; }
    bool done() const { return quit_; }

    // Input as a player gives it, through the engine's dispatcher: a touch in view pixels that
    // begins and ends at once (a new touch id each), a key pressed and released.
    void tap(Vec2 view);
    void key(int code);
    // The window lost or regained the keyboard focus, as a script says: traced, then the
    // application's focus hook.
    void focus(bool focused);
    // The application's lifecycle hooks called directly, as a script asks for them.
    void background();
    void foreground();
    // An event delivered as if the platform had just given it (a recorded window event replayed).
    void inject(const InputEvent& e);

    // Window only: game seconds per clock second (1 normal, 2 or 4 fast); 0 holds the game.
    void   setSpeed(double speed) { speed_ = speed; }
    double speed() const { return speed_; }
    // Window only: holds the game once this many steps have run (a replay that reached its end).
    void holdAt(long steps) { holdAt_ = steps; }
    // Runs steps back to back, drawing nothing, until this many have run (a replay on its way to
    // the part worth watching). False once the run is over.
    bool catchUp(long steps);

    long   steps() const { return steps_; }
    long   presented() const { return presented_; }                      // window frames drawn and shown
    double time() const { return static_cast<double>(steps_) * kStep; }  // game seconds so far

private:
    bool limitReached() const;
    bool step(bool draw);  // false: the run is over
    void pollInput();
    void changeFocus(bool focused);                 // what a focus change does, from the window or a script
    void hold();                                    // a held window frame: read input, draw, no step
    void sleepUntil(double start, double seconds);  // sleeps what is left of `seconds` after `start`
    void deliver(const InputEvent& e);
    bool endAsked();  // the game asked to end the process: quit now

    Application& app_;
    Platform&    platform_;
    bool         headless_;
    Limits       limits_;
    long         steps_ = 0;
    long         presented_ = 0;
    int          touchId_ = 0;
    bool         quit_ = false;
    bool         hidden_ = false;  // the window is minimised or hidden: the game is in the background
    double       lastClock_ = -1;  // the platform's clock at the last display frame (window only)
    double       owed_ = 0;        // game time the clock has run ahead of the steps (window only)
    double       speed_ = 1;       // game seconds per clock second (window only)
    long         holdAt_ = -1;     // hold once this many steps have run (window only)
};

}  // namespace eng
