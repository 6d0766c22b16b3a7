// The frame loop.
#include "engine/internal/frame_runner.h"

#include <algorithm>
#include <vector>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/process_end.h"
#include "engine/internal/trace.h"

namespace eng {

namespace {
// After a stall the window catches up at most this much game time; the rest is dropped, so a
// suspended laptop does not come back to a burst of minutes of play.
constexpr double kMostOwed = 0.25;
// Clock sums are not exact: a step owed to within this much is due, so 0.25 s is 15 steps, not 14.
constexpr double kSlack = 1e-9;
}  // namespace

FrameRunner::FrameRunner(Application& app, Platform& platform, bool headless, Limits limits)
    : app_(app), platform_(platform), headless_(headless), limits_(limits) {}

void FrameRunner::run() {
    while (frame()) {
    }
}

bool FrameRunner::limitReached() const {
    if (limits_.frames >= 0 && steps_ >= limits_.frames) return true;
    return limits_.seconds >= 0 && time() + 1e-9 >= limits_.seconds;
}

bool FrameRunner::frame() {
    if (quit_) return false;
    if (headless_) return step(false);

    const double now = platform_.seconds();
    if (lastClock_ < 0) {
        lastClock_ = now;
        owed_ = kStep;  // the first frame draws at once
    }
    if (holdAt_ >= 0 && steps_ >= holdAt_) speed_ = 0;
    if (speed_ <= 0) {
        lastClock_ = now;
        owed_ = 0;
        hold();
        return !quit_;
    }
    owed_ += (now - lastClock_) * speed_;
    lastClock_ = now;
    if (owed_ > kMostOwed * speed_) owed_ = kMostOwed * speed_;
    bool drew = false;
    while (owed_ + kSlack >= kStep) {
        owed_ -= kStep;
        const bool last = owed_ + kSlack < kStep || (holdAt_ >= 0 && steps_ + 1 >= holdAt_);
        if (!step(last)) return false;
        if (last) {
            drew = true;
            ++presented_;
            break;
        }
    }
    if (owed_ + kSlack >= kStep) owed_ = 0;  // held now: what was owed is not played later
    // Presenting waited for the display: the next frame is due now.
    if (drew && platform_.presentWaits()) return true;
    // The next step is due when the clock has run the rest of a step past `now`; the steps and the
    // drawing have used part of that, and a frame that ran late sleeps not at all.
    sleepUntil(now, (kStep - owed_) / speed_);
    return true;
}

void FrameRunner::sleepUntil(double start, double seconds) {
    const double left = seconds - (platform_.seconds() - start);
    if (left > 0) platform_.sleep(left);
}

bool FrameRunner::catchUp(long steps) {
    while (steps_ < steps)
        if (!step(false)) return false;
    return true;
}

void FrameRunner::hold() {
    const double start = platform_.seconds();
    pollInput();
    director::beginAndDrawFrame();
    platform_.endFrame(true);
    ++presented_;
    if (!platform_.presentWaits()) sleepUntil(start, kStep);
}

bool FrameRunner::step(bool draw) {
    if (limitReached()) quit_ = true;
    if (quit_) return false;
    Trace::setTime(time());
    if (beforeInput) beforeInput();
    if (quit_) return false;
    pollInput();
    if (quit_) return false;

    Director* director = Director::getInstance();
    if (beforeStep && director->isAnimating()) beforeStep();
    eng::director::mainLoop(static_cast<float>(kStep), draw);
    ++steps_;
    if (afterStep) afterStep();
    return true;
}

void FrameRunner::pollInput() {
    std::vector<InputEvent> events;
    platform_.pollEvents(events);
    for (const InputEvent& e : events) {
        if (onInput) onInput(e);
        if (interceptInput && interceptInput(e)) continue;
        if (onDeliver) onDeliver(e);
        deliver(e);
        if (endAsked()) return;
    }
}

bool FrameRunner::endAsked() {
    // The game ended the process (its back key on the title) and the program let it go on: the run
    // ends here, before any other input or step.
    if (process::endRequested()) quit_ = true;
    return quit_;
}

void FrameRunner::inject(const InputEvent& e) {
    if (onDeliver) onDeliver(e);
    deliver(e);
    endAsked();
}

void FrameRunner::deliver(const InputEvent& e) {
    EventDispatcher* input = EventDispatcher::getInstance();
    switch (e.type) {
        case InputEvent::TouchBegan:
            input->touchBegan(e.touch, {e.x, e.y});
            break;
        case InputEvent::TouchMoved:
            input->touchMoved(e.touch, {e.x, e.y});
            break;
        case InputEvent::TouchEnded:
            input->touchEnded(e.touch, {e.x, e.y});
            break;
        case InputEvent::KeyPressed:
            input->keyPressed(e.key);
            break;
        case InputEvent::KeyReleased:
            input->keyReleased(e.key);
            break;
        case InputEvent::Hidden:
            // A new X11 window reports shown, hidden, shown before its first frame: that is no trip
            // to the background.
            if (steps_ == 0) break;
            if (!hidden_) app_.applicationDidEnterBackground();
            hidden_ = true;
            break;
        case InputEvent::Shown:
            if (steps_ == 0) break;
            if (hidden_) app_.applicationWillEnterForeground();
            hidden_ = false;
            break;
        case InputEvent::FocusLost:
        case InputEvent::FocusGained:
            // A window being mapped may pass the focus around before its first frame.
            if (steps_ > 0) changeFocus(e.type == InputEvent::FocusGained);
            break;
        case InputEvent::Quit:
            quit_ = true;
            break;
    }
}

void FrameRunner::focus(bool focused) {
    if (onGiven) onGiven(focused ? Given::FocusGained : Given::FocusLost, {}, 0);
    changeFocus(focused);
}

void FrameRunner::changeFocus(bool focused) {
    Trace::event("focus", focused ? "\"focused\":true" : "\"focused\":false");
    if (focused)
        app_.applicationDidGainFocus();
    else
        app_.applicationDidLoseFocus();
}

void FrameRunner::tap(Vec2 view) {
    if (onGiven) onGiven(Given::Tap, view, 0);
    EventDispatcher* input = EventDispatcher::getInstance();
    ++touchId_;
    input->touchBegan(touchId_, view);
    input->touchEnded(touchId_, view);
    endAsked();
}

void FrameRunner::key(int code) {
    if (onGiven) onGiven(Given::Key, {}, code);
    EventDispatcher::getInstance()->keyPressed(code);
    EventDispatcher::getInstance()->keyReleased(code);
    endAsked();
}

void FrameRunner::background() {
    if (onGiven) onGiven(Given::Background, {}, 0);
    app_.applicationDidEnterBackground();
}

void FrameRunner::foreground() {
    if (onGiven) onGiven(Given::Foreground, {}, 0);
    app_.applicationWillEnterForeground();
}

}  // namespace eng
