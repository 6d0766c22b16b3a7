// The frame runner's clock in a window: steps are always 1/60 s, as many as the platform's clock
// has run (several after a stall, at most a quarter second's worth), faster at 2x, none while held,
// and a hold at a given step stops exactly there; the sleep after a frame is what is left of the step
// once it has been drawn, none after a late frame or a present that waited for the display. The
// clock is the one part played by the test; the engine draws on a real off-screen surface.
#include <gtest/gtest.h>

#include <vector>

#include "app/GameApp.h"
#include "app/level_scenes.h"
#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/marker.h"
#include "engine/internal/platform.h"
#include "engine/internal/process_end.h"
#include "host/history/watch_controls.h"
#include "scenes/skerrow.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"
#include "tests/mute_platform.h"

namespace {

// A platform whose clock the test moves; everything else does nothing.
class ClockPlatform : public testing_game::MutePlatform {
public:
    double                       now = 100;
    double                       lastSleep = -1;
    bool                         waits = false;  // presenting waits for the display
    int                          polls = 0;
    std::vector<eng::InputEvent> pending;

    bool open(const eng::PlatformConfig&, std::string&) override { return true; }
    void close() override {}
    int  width() const override { return 1024; }
    int  height() const override { return 768; }
    void pollEvents(std::vector<eng::InputEvent>& out) override {
        ++polls;
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    double         seconds() const override { return now; }
    void           sleep(double s) override { lastSleep = s; }
    eng::TextureId loadTexture(const std::string&, int&, int&) override { return 0; }
    bool textSize(const std::string&, int, const std::string&, int&, int&) override { return false; }
    eng::TextureId textTexture(const std::string&, int, const std::string&, int&, int&) override { return 0; }
    void           freeTexture(eng::TextureId) override {}
    void           beginFrame(eng::Color4B) override {}
    void           drawQuad(eng::TextureId, const eng::Vertex[4], eng::Color4B, eng::Blend) override {}
    void           fillRect(float, float, float, float, eng::Color4B) override {}
    void           endFrame(bool) override {}
    bool           presentWaits() const override { return waits; }
    bool           beginTarget(int, int) override { return false; }
    bool           endTarget(std::vector<uint8_t>&) override { return false; }
    bool           readPixels(std::vector<uint8_t>&, int&, int&) override { return false; }
    bool           savePng(const std::string&, const std::vector<uint8_t>&, int, int, std::string&) override {
        return false;
    }
    bool saveJpeg(const std::string&, const std::vector<uint8_t>&, int, int, int, std::string&) override {
        return false;
    }
};

constexpr double kStep = eng::FrameRunner::kStep;

struct Tick {
    double clock;  // how far the clock moves before the frame, in steps
    double speed;
    long   steps;  // steps the frame must run
};

TEST(FrameRunnerClock, WindowStepsAreFixedAndFollowTheClock) {
    testing_engine::EngineSession session({testing_paths::assets(), "", 1024, 768, true});
    ASSERT_TRUE(session.ok()) << session.error();
    testing_engine::ensureGameApp();
    ClockPlatform    clock;
    eng::FrameRunner runner(*eng::Application::getInstance(), clock, false, {});
    const double     start = eng::director::totalTime();
    const Tick       ticks[] = {
              {0, 1, 1},                   // the first frame draws at once
              {6.5, 1, 6},                 // the steps the clock ran, half a step owed
              {0.25, 1, 0},                // not yet a whole step
              {0.3, 1, 1},                 // now one
              {120, 1, 15},                // a two-second stall: a quarter second's worth, the rest dropped
              {1, 1, 1},    {6.5, 2, 13},  // twice as fast: twice the steps, each still 1/60 s
              {40, 4, 60},                 // 4x after a stall: a quarter second of clock, a second of game
              {30, 0, 0},                  // held: no steps, but input is read
              {1, 1, 1},
    };
    long total = 0;
    for (const Tick& t : ticks) {
        const long before = runner.steps();
        const int  polls = clock.polls;
        clock.now += t.clock * kStep;
        runner.setSpeed(t.speed);
        ASSERT_TRUE(runner.frame());
        EXPECT_EQ(runner.steps() - before, t.steps) << "clock +" << t.clock << " steps at " << t.speed << "x";
        EXPECT_GE(clock.polls - polls, t.speed == 0 ? 1 : t.steps)
            << "input is read every step, and while held";
        total += t.steps;
        // The director's clock moves by whole steps only: no step is ever longer or shorter.
        EXPECT_NEAR(eng::director::totalTime() - start, static_cast<double>(total) * kStep, 1e-6);
    }

    // A hold at a step stops there, however far the clock runs.
    runner.holdAt(runner.steps() + 3);
    clock.now += 10 * kStep;
    ASSERT_TRUE(runner.frame());
    EXPECT_EQ(runner.steps(), total + 3);
    clock.now += 10 * kStep;
    ASSERT_TRUE(runner.frame());
    EXPECT_EQ(runner.steps(), total + 3);
}

TEST(FrameRunnerClock, SleepsWhatIsLeftOfTheStepAfterDrawing) {
    testing_engine::EngineSession session({testing_paths::assets(), "", 1024, 768, true});
    ASSERT_TRUE(session.ok()) << session.error();
    testing_engine::ensureGameApp();
    struct Case {
        const char* name;
        double      cost;  // clock seconds a step and its drawing take
        bool        waits;
        double      sleep;  // seconds; -1: none
    };
    const Case cases[] = {
        {"a cheap frame sleeps the rest of its step", 0.002, false, kStep - 0.002},
        {"a dear frame sleeps less", 0.012, false, kStep - 0.012},
        {"a late frame does not sleep", 0.030, false, -1},
        {"a present that waited for the display is the pacing", 0.002, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockPlatform    clock;
        eng::FrameRunner runner(*eng::Application::getInstance(), clock, false, {});
        clock.waits = c.waits;
        ASSERT_TRUE(runner.frame());  // the first frame draws at once
        runner.afterStep = [&] { clock.now += c.cost; };
        clock.lastSleep = -1;
        clock.now += kStep;  // a step is due
        ASSERT_TRUE(runner.frame());
        EXPECT_EQ(runner.presented(), 2);
        if (c.sleep < 0)
            EXPECT_EQ(clock.lastSleep, -1);
        else
            EXPECT_NEAR(clock.lastSleep, c.sleep, 1e-9);
    }
}

// The title's back key ends the process at once. Here no program hook exits, so the runner stops
// right after the key: the input after it in the same frame never reaches the game, and no step runs.
TEST(FrameRunnerEnd, TheGameEndingTheProcessStopsTheRunAtOnce) {
    testing_engine::EngineSession session({testing_paths::assets(), "", 1024, 768, true});
    ASSERT_TRUE(session.ok()) << session.error();
    testing_engine::ensureGameApp();
    eng::process::setEnd(nullptr);
    eng::Director::getInstance()->runWithScene(skerrow::scene());
    ClockPlatform    clock;
    eng::FrameRunner runner(*eng::Application::getInstance(), clock, false, {});
    int              delivered = 0;
    runner.onDeliver = [&](const eng::InputEvent&) { ++delivered; };
    ASSERT_TRUE(runner.frame());
    const long steps = runner.steps();
    for (eng::InputEvent::Type t : {eng::InputEvent::KeyPressed, eng::InputEvent::KeyReleased,
                                    eng::InputEvent::KeyPressed, eng::InputEvent::KeyReleased}) {
        eng::InputEvent e;
        e.type = t;
        e.key = 27;  // Escape: the back key here
        clock.pending.push_back(e);
    }
    clock.now += kStep;
    EXPECT_FALSE(runner.frame());
    EXPECT_EQ(delivered, 2) << "input after the end reached the game";
    EXPECT_EQ(runner.steps(), steps) << "a step ran after the end";
    EXPECT_TRUE(runner.done());
    EXPECT_TRUE(eng::process::endRequested());
}

// A window losing the focus, then minimised and restored, through the frame runner as the window
// reports it (the fake platform's events, in process): the level in play pauses as its pause button
// pauses it (no click), the minimised window sends the game to the background (animation stopped),
// and coming back leaves the level paused and animating again. A focus change before the first
// step is a window being mapped, not the player.
TEST(FrameRunnerWindow, FocusLossAndMinimisePauseTheLevelAndComingBackLeavesItPaused) {
    testing_engine::EngineSession session({testing_paths::assets(), "", 1024, 768, true});
    ASSERT_TRUE(session.ok()) << session.error();
    testing_engine::ensureGameApp();
    eng::Director* director = eng::Director::getInstance();
    director->runWithScene(levelScene(1));
    GameApp*         app = gameApp();
    ClockPlatform    clock;
    eng::FrameRunner runner(*eng::Application::getInstance(), clock, false, {});
    auto             window = [&](std::initializer_list<eng::InputEvent::Type> types) {
        for (eng::InputEvent::Type t : types) {
            eng::InputEvent e;
            e.type = t;
            clock.pending.push_back(e);
        }
        clock.now += kStep;
        ASSERT_TRUE(runner.frame());
    };

    window({eng::InputEvent::FocusLost, eng::InputEvent::FocusGained});  // mapped: before the first step
    EXPECT_EQ(app->playing, 1);
    EXPECT_FALSE(director->isPaused());
    for (int i = 0; i < 30; ++i) window({});

    window({eng::InputEvent::FocusLost});
    EXPECT_EQ(app->playing, 0) << "a level in play pauses when the window loses the focus";
    EXPECT_TRUE(director->isPaused());
    ASSERT_TRUE(app->pauseButton);
    EXPECT_EQ(app->pauseButton->fileName(), "iPad/playicon-ipad.png") << "as its pause button shows it";

    window({eng::InputEvent::Hidden});
    EXPECT_FALSE(director->isAnimating()) << "minimised: the game is in the background";
    window({eng::InputEvent::Shown, eng::InputEvent::FocusGained});
    EXPECT_TRUE(director->isAnimating());
    EXPECT_EQ(app->playing, 0) << "coming back leaves the level paused";
    EXPECT_TRUE(director->isPaused());
    eng::director::end();
}

// A watched game's keys: Space pauses and resumes at the speed it had, Right and + step through 2x,
// 4x and back to 1x, Escape and closing the window leave; nothing reaches the game.
TEST(WatchControls, KeysSetTheRunnersSpeed) {
    testing_engine::EngineSession session({testing_paths::assets(), "", 1024, 768, true});
    ASSERT_TRUE(session.ok()) << session.error();
    testing_engine::ensureGameApp();
    ClockPlatform    clock;
    eng::FrameRunner runner(*eng::Application::getInstance(), clock, false, {});
    WatchControls    controls(runner);
    controls.take(0, 1000);
    auto press = [](int typed) {
        eng::InputEvent e;
        e.type = eng::InputEvent::KeyPressed;
        e.typed = typed;
        return e;
    };
    struct Step {
        int    typed;
        double speed;
    };
    struct Marked {
        int         typed;
        double      speed;
        const char* marker;  // over the game after the key
    };
    EXPECT_EQ(eng::shownMarker(), "REPLAY 1x");
    const Marked steps[] = {
        {' ', 0, "REPLAY paused"}, {' ', 1, "REPLAY 1x"},     {eng::InputEvent::kTypedRight, 2, "REPLAY 2x"},
        {'+', 4, "REPLAY 4x"},     {' ', 0, "REPLAY paused"}, {'+', 0, "REPLAY paused"},
        {' ', 1, "REPLAY 1x"},     {'x', 1, "REPLAY 1x"},     {'+', 2, "REPLAY 2x"}};
    for (const Marked& s : steps) {
        EXPECT_TRUE(controls.intercept(press(s.typed)));
        EXPECT_EQ(runner.speed(), s.speed) << "after " << s.typed;
        EXPECT_EQ(eng::shownMarker(), s.marker) << "after " << s.typed;
    }
    controls.frame();
    EXPECT_EQ(eng::shownMarker(), "REPLAY 2x") << "not at its end yet";
    eng::InputEvent touch;
    touch.type = eng::InputEvent::TouchBegan;
    EXPECT_TRUE(controls.intercept(touch));  // the viewer's taps are kept from the game
    EXPECT_FALSE(runner.done());
    EXPECT_TRUE(controls.intercept(press(27)));
    EXPECT_TRUE(runner.done());

    // At its end the watched game holds on its board, and the marker says so.
    eng::FrameRunner shortGame(*eng::Application::getInstance(), clock, false, {});
    WatchControls    ending(shortGame);
    ending.take(0, 2);
    ASSERT_TRUE(shortGame.catchUp(2));
    ending.frame();
    EXPECT_EQ(eng::shownMarker(), "REPLAY ended");
    EXPECT_TRUE(ending.intercept(press(' ')));
    EXPECT_EQ(eng::shownMarker(), "REPLAY ended");

    eng::FrameRunner other(*eng::Application::getInstance(), clock, false, {});
    WatchControls    closing(other);
    closing.take(0, 1000);
    eng::InputEvent quit;
    quit.type = eng::InputEvent::Quit;
    EXPECT_TRUE(closing.intercept(quit));
    EXPECT_TRUE(other.done());
}

}  // namespace
