// Touch screens and gamepads, through SDL's own event queue: fingers pushed as SDL events reach the
// engine as touches of their own through the window's letterbox (two at once, as on the phone),
// two fingers on two boats send both off in the real game, and a virtual gamepad moves the pointer
// the engine draws, A touching where it points, Start and B standing for P and Escape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/internal/drawn_pointer.h"
#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/sdl/sdl_platform.h"
#include "tests/enum_names.h"
#include "tests/test_support.h"

using namespace testing_game;

namespace {

// A window on SDL's dummy video driver: real SDL events, no display.
std::unique_ptr<eng::Platform> dummyWindow(int w, int h) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    eng::PlatformConfig            config;
    config.width = w;
    config.height = h;
    std::string error;
    if (!platform->open(config, error)) ADD_FAILURE() << error;
    return platform;
}

void pushFinger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

std::vector<eng::InputEvent> touchesOf(const std::vector<eng::InputEvent>& all) {
    std::vector<eng::InputEvent> out;
    for (const eng::InputEvent& e : all)
        if (e.type == eng::InputEvent::TouchBegan || e.type == eng::InputEvent::TouchMoved ||
            e.type == eng::InputEvent::TouchEnded)
            out.push_back(e);
    return out;
}

TEST(TouchScreen, TwoFingersThroughSdlsQueueAreTwoTouches) {
    auto platform = dummyWindow(64, 48);
    ASSERT_TRUE(platform);
    std::vector<eng::InputEvent> drain;
    platform->pollEvents(drain);
    pushFinger(SDL_FINGERDOWN, 11, 0.25f, 0.5f);
    pushFinger(SDL_FINGERDOWN, 12, 0.75f, 0.25f);
    pushFinger(SDL_FINGERUP, 11, 0.25f, 0.5f);
    pushFinger(SDL_FINGERUP, 12, 0.75f, 0.25f);
    std::vector<eng::InputEvent> events;
    platform->pollEvents(events);
    const std::vector<eng::InputEvent> touches = touchesOf(events);
    ASSERT_EQ(touches.size(), 4u);
    const eng::InputEvent::Type want[] = {eng::InputEvent::TouchBegan, eng::InputEvent::TouchBegan,
                                          eng::InputEvent::TouchEnded, eng::InputEvent::TouchEnded};
    const int                   ids[] = {0, -1, 0, -1};
    const float                 xs[] = {16, 48, 16, 48}, ys[] = {24, 12, 24, 12};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(touches[i].type, want[i]) << i;
        EXPECT_EQ(touches[i].touch, ids[i]) << i;
        EXPECT_NEAR(touches[i].x, xs[i], 0.5) << i;
        EXPECT_NEAR(touches[i].y, ys[i], 0.5) << i;
    }
    platform->close();
}

// The game itself: two boats touched at the same moment by two fingers both leave their lanes,
// as two taps would send them; one finger on both places (a touch, lifted, then the other) does
// the same, so two fingers are exactly two touches.
TEST(TouchScreen, TwoFingersTapTwoBoats) {
    const GameRun look = runGame({"--level", "1", "--seconds", "2.0"});
    ASSERT_EQ(look.status, 0) << look.err;
    std::vector<std::pair<double, double>> inSight;  // view points of boats wholly on the view
    for (const json& boat : dumpNodes(look.dump, "sprite", "iPad/boat")) {
        const auto [x, y] = backgroundToView(look.dump, boat["x"], boat["y"]);
        if (x > 60 && x < 964 && y > 60 && y < 700) inSight.push_back({x, y});
    }
    ASSERT_GE(inSight.size(), 2u) << "two boats in sight at 2 s";
    const auto [ax, ay] = inSight[0];
    const auto [bx, by] = inSight[1];
    auto touch = [](const char* phase, double x, double y, int id) {
        return at(2.0, std::string("touch ") + phase + " " + std::to_string(x) + " " + std::to_string(y) +
                           (id ? " " + std::to_string(id) : ""));
    };
    const GameRun two = runGame({"--level", "1", "--seconds", "3.0"},
                                touch("began", ax, ay, 0) + touch("began", bx, by, -1) +
                                    touch("ended", ax, ay, 0) + touch("ended", bx, by, -1));
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(count(two.trace, {{"ev", "touch"}, {"phase", "began"}, {"id", -1}}), 1u);
    EXPECT_EQ(count(two.trace, {{"ev", "sfx"}, {"file", "iPad/boat.mp3"}}), 2u) << "both boats were sent off";
    const GameRun one = runGame({"--level", "1", "--seconds", "3.0"},
                                touch("began", ax, ay, 0) + touch("ended", ax, ay, 0) +
                                    touch("began", bx, by, 0) + touch("ended", bx, by, 0));
    ASSERT_EQ(one.status, 0) << one.err;
    auto game = [](const GameRun& run) {
        std::vector<json> out;
        for (const json& e : run.trace)
            if (e.value("ev", "") != "touch") out.push_back(e);
        return out;
    };
    EXPECT_EQ(game(one), game(two)) << "two fingers at once are the same game as one after the other";
    EXPECT_EQ(one.dump, two.dump);
}

// A button follows the finger that pressed it, as on the phone: a second finger on it and lifted
// again presses nothing; the first one lifted presses it.
TEST(TouchScreen, AButtonIsPressedByTheFingerThatHeldIt) {
    auto touch = [](double t, const char* phase, int id) {
        return at(t, std::string("touch ") + phase + " " + std::to_string(kPlay.x) + " " +
                         std::to_string(kPlay.y) + (id ? " " + std::to_string(id) : ""));
    };
    const GameRun run = runGame({"--seconds", "1.0"}, touch(0.5, "began", 0) + touch(0.5, "began", -1) +
                                                          touch(0.6, "ended", -1) + touch(0.7, "ended", 0));
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t play = find(run.trace, {{"ev", "scene"}, {"name", "levelHome"}});
    ASSERT_LT(play, run.trace.size());
    EXPECT_DOUBLE_EQ(run.trace[play]["t"].get<double>(), 0.7);
    EXPECT_EQ(count(run.trace, {{"ev", "sfx"}, {"file", "iPad/button.mp3"}}), 1u);
}

// ---- gamepads -------------------------------------------------------------------------------------

class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "skerrow test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualPad() {
        if (joystick_) SDL_JoystickClose(joystick_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    }
    bool ok() const { return joystick_ != nullptr; }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }

private:
    int           index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// Polls until an event of this type comes (at most two seconds of real time).
std::vector<eng::InputEvent> pollFor(eng::Platform& p, eng::InputEvent::Type type) {
    std::vector<eng::InputEvent> seen;
    for (int i = 0; i < 200; ++i) {
        p.pollEvents(seen);
        for (const eng::InputEvent& e : seen)
            if (e.type == type) return seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
}

TEST(Gamepad, MovesADrawnPointerThatTouchesWithA) {
    // SDL drops a pad's input while no window has the focus, and nothing gives the dummy driver's
    // window the focus: here the pad is heard anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    auto platform = dummyWindow(1024, 768);
    ASSERT_TRUE(platform);
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    std::vector<eng::InputEvent> events;
    platform->pollEvents(events);  // the pad is plugged in
    float x = 0, y = 0;
    EXPECT_FALSE(platform->drawnPointer(x, y)) << "no pointer before the pad is used";

    // The stick to the right and a little down: the pointer shows and moves that way.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 12000);
    float startX = -1, startY = -1;
    for (int i = 0; i < 300 && !(startX >= 0 && x > startX + 50); ++i) {
        platform->pollEvents(events);
        if (platform->drawnPointer(x, y) && startX < 0) startX = x, startY = y;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(startX, 0) << "the pointer never showed";
    EXPECT_GT(x, startX + 50) << "the stick did not move the pointer right";
    EXPECT_GT(y, startY) << "nor a little down";
    EXPECT_LT(y - startY, x - startX);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    platform->pollEvents(events);
    ASSERT_TRUE(platform->drawnPointer(x, y));

    // The engine draws it: a white arrow whose tip is at the pointer, on a frame of its own.
    platform->beginFrame({0, 0, 0, 255});
    eng::RenderContext rc;
    rc.platform = platform.get();
    rc.viewWidth = 1024;
    rc.viewHeight = 768;
    eng::drawPointer(rc);
    std::vector<uint8_t> rgb;
    int                  w = 0, h = 0;
    ASSERT_TRUE(platform->readPixels(rgb, w, h));
    auto brightness = [&](float px, float py) {
        const size_t at = (static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 3;
        return rgb[at] + rgb[at + 1] + rgb[at + 2];
    };
    EXPECT_GT(brightness(x + 3, y + 8), 600) << "inside the arrow";
    EXPECT_EQ(brightness(x + 20, y - 10), 0) << "beside it";
    platform->endFrame(true);

    // A: a touch where the pointer is, begun and ended.
    events.clear();
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    std::vector<eng::InputEvent> down = touchesOf(pollFor(*platform, eng::InputEvent::TouchBegan));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, eng::InputEvent::TouchBegan);
    EXPECT_EQ(down[0].touch, eng::InputEvent::kGamepadTouch);
    EXPECT_FLOAT_EQ(down[0].x, x);
    EXPECT_FLOAT_EQ(down[0].y, y);
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    std::vector<eng::InputEvent> up = touchesOf(pollFor(*platform, eng::InputEvent::TouchEnded));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].touch, eng::InputEvent::kGamepadTouch);

    // Start is the pause key, B the back key of a desktop.
    for (const auto& [button, code] :
         {std::pair{SDL_CONTROLLER_BUTTON_START, 'p'}, {SDL_CONTROLLER_BUTTON_B, 27}}) {
        pad.button(button, true);
        std::vector<eng::InputEvent> pressed = pollFor(*platform, eng::InputEvent::KeyPressed);
        ASSERT_FALSE(pressed.empty());
        EXPECT_EQ(pressed.back().key, code);
        pad.button(button, false);
        std::vector<eng::InputEvent> released = pollFor(*platform, eng::InputEvent::KeyReleased);
        ASSERT_FALSE(released.empty());
        EXPECT_EQ(released.back().key, code);
    }

    // The mouse takes over again: the pointer goes.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 10;
    SDL_PushEvent(&motion);
    platform->pollEvents(events);
    EXPECT_FALSE(platform->drawnPointer(x, y));
    platform->close();
}

}  // namespace
