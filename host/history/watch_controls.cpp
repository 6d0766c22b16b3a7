// The keys of a watched game.
#include "host/history/watch_controls.h"

#include "engine/internal/frame_runner.h"
#include "engine/internal/marker.h"
#include "engine/internal/platform.h"

// Routes the window's input through intercept(), where keys change the speed, while frame()
// watches for the end step. Until this runs, start_ stays -1, which keeps frame() and catchUp()
// idle.
void WatchControls::take(long watchStart, long watchEnd) {
    runner_.interceptInput = [this](const eng::InputEvent& e) { return intercept(e); };
    runner_.holdAt(watchEnd);
    start_ = watchStart;
    end_ = watchEnd;
    mark();
}

void WatchControls::frame() {
    if (start_ < 0 || ended_ || runner_.steps() < end_) return;
    ended_ = true;
    mark();
}

// The end outranks a pause, so pressing Space after the end leaves the marker unchanged.
void WatchControls::mark() {
    if (ended_)
        eng::setMarker("REPLAY ended");
    else if (paused_)
        eng::setMarker("REPLAY paused");
    else
        eng::setMarker("REPLAY " + std::to_string(static_cast<int>(speed_)) + "x");
}

void WatchControls::catchUp(eng::Platform& platform) {
    if (start_ > 0 && runner_.catchUp(start_)) platform.effectsStop();
}

bool WatchControls::intercept(const eng::InputEvent& e) {
    if (e.type == eng::InputEvent::Quit) runner_.quit();
    if (e.type != eng::InputEvent::KeyPressed) return true;
    if (e.typed == 27) {
        runner_.quit();
    } else if (e.typed == ' ') {
        paused_ = !paused_;
        // A pause leaves speed_ alone, so resuming from 4x returns to 4x.
        runner_.setSpeed(paused_ ? 0 : speed_);
        mark();
    } else if (e.typed == eng::InputEvent::kTypedRight || e.typed == '+') {
        // Steps 1, 2, 4, then 1; while paused the new speed is only stored, and applies on resume.
        speed_ = speed_ >= 4 ? 1 : speed_ * 2;
        if (!paused_) runner_.setSpeed(speed_);
        mark();
    }
    return true;
}
