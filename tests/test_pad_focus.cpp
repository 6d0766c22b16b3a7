// The gamepad and the keyboard's focus, in process on the real title and level: where the program
// lets the pad lead the focus (a scene with buttons and no level in play, host/drivers/key_play.h),
// the d-pad and a lean of the stick are the arrow keys and A is Enter, so they move and press the
// focus as the keyboard does; in a level in play they aim the pointer as before. X and the right
// shoulder are Tab, Y and the left shoulder Shift+Tab; A taps a highlighted boat (Enter). SDL's
// controller events are made by hand and turned by the backend's own mapping.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/GameApp.h"
#include "app/exports.h"
#include "app/level_scenes.h"
#include "engine/application.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/director_control.h"
#include "engine/internal/highlight.h"
#include "engine/internal/key_focus.h"
#include "engine/internal/platform.h"
#include "engine/sdl/sdl_input.h"
#include "host/drivers/key_play.h"
#include "scenes/skerrow.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"

namespace {

using eng::InputEvent;
using eng::KeyCode;

SDL_Event padButton(SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

SDL_Event padStick(SDL_GameControllerAxis a, Sint16 v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = v;
    return e;
}

// What the backend makes of a press and release of a button.
std::vector<InputEvent> pressed(eng::sdl::InputState& state, SDL_GameControllerButton b) {
    std::vector<InputEvent> out;
    eng::sdl::translateEvent(padButton(b, true), state, out);
    eng::sdl::translateEvent(padButton(b, false), state, out);
    return out;
}

// The key a press and release stand for, or 0 when they were no key (or two different ones).
int keyOf(const std::vector<InputEvent>& events) {
    if (events.size() != 2 || events[0].type != InputEvent::KeyPressed ||
        events[1].type != InputEvent::KeyReleased || events[0].key != events[1].key)
        return 0;
    return events[0].key;
}

void deliver(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        if (e.type == InputEvent::KeyPressed) eng::EventDispatcher::getInstance()->keyPressed(e.key);
        if (e.type == InputEvent::KeyReleased) eng::EventDispatcher::getInstance()->keyReleased(e.key);
    }
}

class PadFocus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok()) << session_.error();
        testing_engine::ensureGameApp();
        state_.shape.viewW = 1024;
        state_.shape.viewH = 768;
    }
    void TearDown() override {
        eng::letPadMoveFocus(false);
        eng::highlightNode(nullptr);
        eng::director::end();
    }
    testing_engine::EngineSession session_{{testing_paths::assets(), "", 1024, 768, false}};
    eng::sdl::InputState          state_;
};

TEST_F(PadFocus, TheDpadStickAndAMoveAndPressTheTitlesFocus) {
    eng::Director::getInstance()->runWithScene(skerrow::scene());
    eng::letPadMoveFocus(true);
    ASSERT_TRUE(eng::padMovesFocus()) << "the title has buttons";

    struct Case {
        SDL_GameControllerButton button;
        KeyCode                  key;
    };
    for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::KEY_UP},
                          {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::KEY_DOWN},
                          {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::KEY_LEFT},
                          {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::KEY_RIGHT},
                          {SDL_CONTROLLER_BUTTON_X, KeyCode::KEY_TAB},
                          {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KeyCode::KEY_TAB},
                          {SDL_CONTROLLER_BUTTON_Y, KeyCode::KEY_BACK_TAB},
                          {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KeyCode::KEY_BACK_TAB},
                          {SDL_CONTROLLER_BUTTON_A, KeyCode::KEY_ENTER}})
        EXPECT_EQ(keyOf(pressed(state_, c.button)), static_cast<int>(c.key)) << "button " << c.button;
    EXPECT_FALSE(state_.pad.shown) << "no pointer over a menu the pad leads";

    // Down on the d-pad shows the focus on Play; down again goes to More; up comes back.
    deliver(pressed(state_, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    const long play = eng::keyFocusedButton();
    ASSERT_NE(play, 0) << "the first d-pad press shows the focus";
    deliver(pressed(state_, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    const long more = eng::keyFocusedButton();
    EXPECT_NE(more, play);
    // The stick: one far lean is one step, however long it is held; back to the middle, again.
    std::vector<InputEvent> lean;
    for (int v : {-12000, -30000, -32000, -30000})
        eng::sdl::translateEvent(padStick(SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(v)), state_, lean);
    EXPECT_EQ(keyOf(lean), static_cast<int>(KeyCode::KEY_UP));
    deliver(lean);
    EXPECT_EQ(eng::keyFocusedButton(), play);
    lean.clear();
    for (int v : {0, 30000})
        eng::sdl::translateEvent(padStick(SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(v)), state_, lean);
    EXPECT_EQ(keyOf(lean), static_cast<int>(KeyCode::KEY_DOWN));
    EXPECT_FALSE(state_.pad.shown);

    // A presses the focused button: Play leaves the title.
    deliver(pressed(state_, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(eng::Director::getInstance()->isInTransition()) << "A pressed Play";
}

TEST_F(PadFocus, InALevelInPlayThePadAimsAndATapsTheHighlightedBoat) {
    eng::Director::getInstance()->runWithScene(levelScene(1));
    KeyPlay keys(skerrow_level_view);
    keys.frame();
    EXPECT_FALSE(eng::padMovesFocus()) << "a level in play: the pad aims";
    // The d-pad moves the pointer, and A is a touch at it.
    std::vector<InputEvent> out;
    eng::sdl::translateEvent(padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), state_, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(state_.pad.shown);
    EXPECT_EQ(state_.pad.padX, -1);
    eng::sdl::translateEvent(padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), state_, out);
    std::vector<InputEvent> a = pressed(state_, SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].type, InputEvent::TouchBegan);
    EXPECT_EQ(a[0].touch, InputEvent::kGamepadTouch);

    // With a boat highlighted, A is Enter: the keyboard's player taps it.
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    eng::highlightNode(scene);
    EXPECT_EQ(keyOf(pressed(state_, SDL_CONTROLLER_BUTTON_A)), static_cast<int>(KeyCode::KEY_ENTER));
    eng::highlightNode(nullptr);

    // Paused, the pad leads the focus over the strip again.
    eng::Director::getInstance()->pause();
    keys.frame();
    EXPECT_TRUE(eng::padMovesFocus()) << "a paused level: the pad moves the focus";
    EXPECT_EQ(keyOf(pressed(state_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)), static_cast<int>(KeyCode::KEY_RIGHT));
    eng::Director::getInstance()->resume();
}

}  // namespace
