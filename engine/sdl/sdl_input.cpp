// Turning SDL's window events into the engine's input events (see sdl_input.h).
//
// SDL reports a touch twice by default (the finger and a synthetic mouse click) and can also turn
// mouse clicks into synthetic fingers; each tap must reach the game once, so both copies are dropped.
#include "engine/sdl/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/highlight.h"
#include "engine/internal/key_focus.h"

namespace eng::sdl {

namespace {

// Leaves the touch field at its default, so finger and gamepad callers must set it on out.back()
// right after pushing; mouse touches keep the default.
InputEvent touch(InputEvent::Type type, float x, float y) {
    InputEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    return e;
}

InputEvent plain(InputEvent::Type type, int key = 0) {
    InputEvent e;
    e.type = type;
    e.key = key;
    return e;
}

bool anyFinger(const InputState& s);

// One left press becomes one touch. state.mouseDown records that a press was accepted, and the
// release is judged by that flag alone: a drag let go over the black bars still ends its touch,
// while the release of a refused press sends nothing.
void mouseButton(const SDL_MouseButtonEvent& b, InputState& state, std::vector<InputEvent>& out) {
    if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) return;
    float      x = 0, y = 0;
    const bool onPicture = windowToView(state.shape, static_cast<float>(b.x), static_cast<float>(b.y), x, y);
    if (b.type == SDL_MOUSEBUTTONDOWN) {
        // A mouse press is refused while a finger or the pad's A holds a touch, so the mouse
        // cannot start a second touch beside them.
        if (state.mouseDown || anyFinger(state) || state.pad.pressed || !onPicture) return;
        state.mouseDown = true;
        out.push_back(touch(InputEvent::TouchBegan, x, y));
    } else if (state.mouseDown) {
        state.mouseDown = false;
        out.push_back(touch(InputEvent::TouchEnded, x, y));
    }
}

bool anyFinger(const InputState& s) {
    for (bool down : s.fingerDown)
        if (down) return true;
    return false;
}

// Slot 0 gives 0, slot 1 gives -1, slot 2 gives -2. A finger keeps its slot from down to up, so
// its events carry the same number throughout, and a later finger may reuse it.
int fingerTouch(int slot) { return -slot; }

// Follows each finger by a slot in state.fingerDown and state.finger. A finger gets a slot only
// when its press is accepted; later motion and lift look the slot up by SDL's finger id and are
// dropped if there is none.
void finger(const SDL_TouchFingerEvent& f, InputState& state, std::vector<InputEvent>& out) {
    if (f.touchId == SDL_MOUSE_TOUCHID) return;
    // Finger positions are fractions of the window.
    const WindowShape& s = state.shape;
    // Until a window size is known the view's size stands in. With a window 2048 wide, a finger at
    // 0.25 is at window pixel 512 before windowToView maps it.
    const float        windowW = static_cast<float>(s.windowW > 0 ? s.windowW : s.viewW);
    const float        windowH = static_cast<float>(s.windowH > 0 ? s.windowH : s.viewH);
    float              x = 0, y = 0;
    const bool         onPicture = windowToView(s, f.x * windowW, f.y * windowH, x, y);
    // Both tests are needed: a lifted finger's id stays in state.finger, and only fingerDown says
    // whether the slot is still in use.
    int                slot = -1;
    for (int i = 0; i < InputState::kFingers; ++i)
        if (state.fingerDown[i] && state.finger[i] == f.fingerId) slot = i;
    if (f.type == SDL_FINGERDOWN) {
        // A repeated press of a held finger, a press during a mouse drag and one on the black bars
        // are ignored. The bars matter only here: a finger that slides onto them later keeps
        // sending its moves and its end.
        if (slot >= 0 || state.mouseDown || !onPicture) return;
        // Takes the lowest free slot. With all kFingers slots in use the extra finger is ignored
        // for its whole life, since its motion and lift find no slot either.
        for (int i = 0; i < InputState::kFingers && slot < 0; ++i)
            if (!state.fingerDown[i]) slot = i;
        if (slot < 0) return;
        state.fingerDown[slot] = true;
        state.finger[slot] = f.fingerId;
        state.pad.shown = false;
        out.push_back(touch(InputEvent::TouchBegan, x, y));
        out.back().touch = fingerTouch(slot);
        return;
    }
    if (slot < 0) return;
    if (f.type == SDL_FINGERMOTION) {
        out.push_back(touch(InputEvent::TouchMoved, x, y));
    } else {
        state.fingerDown[slot] = false;
        out.push_back(touch(InputEvent::TouchEnded, x, y));
    }
    out.back().touch = fingerTouch(slot);
}

// ---- the gamepad ---------------------------------------------------------------------------------

constexpr float kStickDeadZone = 0.2f;
constexpr float kStickSpeed = 1100;  // view pixels a second, the stick all the way over
constexpr float kPadSpeed = 260;     // the d-pad's steady speed

// Clearing lastMove makes the next movePadPointer only note the time, so the time spent hidden
// does not count as movement.
void showPadPointer(InputState& state) {
    PadPointer& p = state.pad;
    if (p.shown) return;
    p.shown = true;
    p.lastMove = 0;
    // It starts in the middle of the view the first time, then where it was left.
    if (p.x == 0 && p.y == 0) {
        p.x = static_cast<float>(state.shape.viewW) * 0.5f;
        p.y = static_cast<float>(state.shape.viewH) * 0.5f;
    }
}

void padKey(int code, bool down, std::vector<InputEvent>& out) {
    out.push_back(plain(down ? InputEvent::KeyPressed : InputEvent::KeyReleased, code));
}

void padKey(KeyCode code, bool down, std::vector<InputEvent>& out) {
    padKey(static_cast<int>(code), down, out);
}

// A: a touch at the pointer, or Enter where the focus or a highlighted boat is what A presses.
void padA(bool down, InputState& state, std::vector<InputEvent>& out) {
    PadPointer& p = state.pad;
    // The choice between Enter and a touch is made at the press and kept in aKey, because the
    // focus or the highlight may change before the button comes up.
    if (down && !p.pressed && !p.aKey && (padMovesFocus() || highlightedNode())) {
        p.aKey = static_cast<int>(KeyCode::KEY_ENTER);
        padKey(p.aKey, true, out);
        return;
    }
    if (!down && p.aKey) {
        // Releases the key that was pressed and clears aKey in one step, whatever holds the focus
        // by now.
        padKey(std::exchange(p.aKey, 0), false, out);
        return;
    }
    // Drops a release whose press was refused, and a press while the mouse or a finger is already
    // touching. A release of an accepted press gets through even if a finger has come down since.
    if (down == p.pressed || (down && (state.mouseDown || anyFinger(state)))) return;
    showPadPointer(state);
    p.pressed = down;
    out.push_back(touch(down ? InputEvent::TouchBegan : InputEvent::TouchEnded, p.x, p.y));
    out.back().touch = InputEvent::kGamepadTouch;
}

// A d-pad direction (0 up, 1 down, 2 left, 3 right): an arrow key where the pad leads the focus,
// else a slow move of the pointer.
void padDirection(int dir, bool down, InputState& state, std::vector<InputEvent>& out) {
    // In the order of dir: up, down, left, right.
    static constexpr KeyCode kArrow[] = {KeyCode::KEY_UP, KeyCode::KEY_DOWN, KeyCode::KEY_LEFT,
                                         KeyCode::KEY_RIGHT};
    PadPointer&              p = state.pad;
    // While A holds a touch the d-pad keeps moving the pointer, so a drag is not broken off by the
    // focus.
    if (down && !p.pressed && padMovesFocus()) {
        p.shown = false;  // the focus shows where the pad is
        p.dpadKeys[dir] = static_cast<int>(kArrow[dir]);
        padKey(p.dpadKeys[dir], true, out);
        return;
    }
    // The recorded key is released even if the pad no longer leads the focus, so no arrow key is
    // left held down.
    if (!down && p.dpadKeys[dir]) {
        padKey(std::exchange(p.dpadKeys[dir], 0), false, out);
        return;
    }
    if (down) showPadPointer(state);
    // View y grows downwards, so up and left are -1. The value stays in padX or padY until the
    // release sets it to 0, and movePadPointer applies it each time it runs.
    const int sign = dir == 0 || dir == 2 ? -1 : 1;
    (dir < 2 ? p.padY : p.padX) = down ? sign : 0;
}

void padButton(const SDL_ControllerButtonEvent& b, InputState& state, std::vector<InputEvent>& out) {
    const bool down = b.type == SDL_CONTROLLERBUTTONDOWN;
    switch (b.button) {
        case SDL_CONTROLLER_BUTTON_A:
            padA(down, state, out);
            break;
        case SDL_CONTROLLER_BUTTON_B:
            padKey(KeyCode::KEY_ESCAPE, down, out);
            break;
        case SDL_CONTROLLER_BUTTON_START:
            padKey(KeyCode::KEY_P, down, out);
            break;
        case SDL_CONTROLLER_BUTTON_X:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            padKey(KeyCode::KEY_TAB, down, out);
            break;
        case SDL_CONTROLLER_BUTTON_Y:
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            padKey(KeyCode::KEY_BACK_TAB, down, out);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            padDirection(0, down, state, out);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            padDirection(1, down, state, out);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            padDirection(2, down, state, out);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            padDirection(3, down, state, out);
            break;
        default:
            break;
    }
}

// Where the pad leads the focus, a far lean of the stick is one arrow key; it must come back
// towards the middle before it counts again.
constexpr float kStickArrow = 0.6f, kStickRest = 0.3f;

// Leaning 0.7, 0.5, 0.25, 0.7 gives two arrows: the first 0.7 fires, 0.5 is still the same lean,
// 0.25 is below kStickRest and rearms, and the second 0.7 fires again. The gap between the two
// limits keeps a stick trembling around 0.6 from firing repeatedly.
void stickArrow(int axis, float v, InputState& state, std::vector<InputEvent>& out) {
    bool& leaned = state.pad.stickLeaned[axis];
    if (std::fabs(v) < kStickRest) leaned = false;
    if (leaned || std::fabs(v) < kStickArrow) return;
    leaned = true;
    const KeyCode k = axis == 0 ? (v < 0 ? KeyCode::KEY_LEFT : KeyCode::KEY_RIGHT)
                                : (v < 0 ? KeyCode::KEY_UP : KeyCode::KEY_DOWN);
    // Press and release go out together, so a stick held over does not hold the key.
    padKey(k, true, out);
    padKey(k, false, out);
}

void padAxis(const SDL_ControllerAxisEvent& a, InputState& state, std::vector<InputEvent>& out) {
    // SDL's axis runs from -32768 to 32767, so the far negative end comes out just past -1 and is
    // clamped.
    const float v = std::clamp(static_cast<float>(a.value) / 32767.0f, -1.0f, 1.0f);
    if (a.axis != SDL_CONTROLLER_AXIS_LEFTX && a.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
    const int  axis = a.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
    const bool far = std::fabs(v) > kStickDeadZone;
    // Inside the dead zone the code below runs even where the pad leads the focus, which lets a
    // stick springing straight back to the middle rearm its arrow. A touch held by A also goes
    // below, so the stick can drag.
    if (far && !state.pad.pressed && padMovesFocus()) {
        state.pad.shown = false;  // the focus shows where the pad is
        (axis == 0 ? state.pad.stickX : state.pad.stickY) = 0;
        stickArrow(axis, v, state, out);
        return;
    }
    // The raw value is stored, small leans included; lean() takes the dead zone off later. Here
    // the dead zone only decides whether the pointer appears.
    state.pad.stickLeaned[axis] = false;
    (axis == 0 ? state.pad.stickX : state.pad.stickY) = v;
    if (far) showPadPointer(state);
}

// A stick's lean past the dead zone, eased so small leans aim finely: 0 … 1, with its sign.
float lean(float v) {
    // Rescaled so movement starts from zero at the edge of the dead zone instead of jumping. A
    // lean of 0.6 is (0.6 - 0.2) / 0.8 = 0.5 past it, squared 0.25, so the pointer moves at 275
    // view pixels a second.
    const float past = std::max(0.0f, std::fabs(v) - kStickDeadZone) / (1 - kStickDeadZone);
    return std::copysign(past * past, v);
}

void visibility(bool hidden, InputState& state, std::vector<InputEvent>& out) {
    // SDL may report both minimised and hidden for one change; the game hears only the first.
    if (state.hidden == hidden) return;
    state.hidden = hidden;
    out.push_back(plain(hidden ? InputEvent::Hidden : InputEvent::Shown));
}

// Shifted '=' and the keypad's plus both mean '+' to a player, whatever the keyboard's layout.
int typedKey(const SDL_Keysym& k) {
    // The right arrow has no character, so it gets a value of its own.
    if (k.sym == SDLK_RIGHT) return InputEvent::kTypedRight;
    if (k.sym == SDLK_KP_PLUS || (k.sym == SDLK_EQUALS && (k.mod & KMOD_SHIFT))) return '+';
    if (k.sym == SDLK_ESCAPE) return 27;
    // SDL's key codes in this range are the ASCII characters themselves, letters in lower case
    // even with Shift held.
    if (k.sym >= 32 && k.sym < 127) return static_cast<int>(k.sym);
    return 0;
}

void focus(bool focused, InputState& state, std::vector<InputEvent>& out) {
    // Minimising already reports the loss, so a focus-lost event that follows it adds nothing.
    if (state.focused == focused) return;
    state.focused = focused;
    out.push_back(plain(focused ? InputEvent::FocusGained : InputEvent::FocusLost));
}

void windowEvent(const SDL_WindowEvent& w, InputState& state, std::vector<InputEvent>& out) {
    switch (w.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            // Not every window manager takes the focus from a minimised window; the game must hear
            // of it before it goes to the background.
            focus(false, state, out);
            visibility(true, state, out);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            visibility(true, state, out);
            break;
        // Coming back does not restore the focus here; that waits for SDL's own focus-gained
        // event.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            visibility(false, state, out);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focus(false, state, out);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focus(true, state, out);
            break;
        default:
            break;
    }
}

bool isFullScreenKey(const SDL_Keysym& k) {
    const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
    return k.sym == SDLK_F11 || (enter && (k.mod & KMOD_ALT));
}

void keyboard(const SDL_KeyboardEvent& k, InputState& state, std::vector<InputEvent>& out) {
    if (k.type == SDL_KEYDOWN) {
        // Auto-repeat would turn one long press into many presses.
        if (k.repeat) return;
        // The game never sees this press. It leaves a request in the state, and the key is
        // remembered so its release can be swallowed too.
        if (isFullScreenKey(k.keysym)) {
            state.fullScreenKey = k.keysym.sym;
            state.toggleFullScreen = true;
            return;
        }
        out.push_back(plain(InputEvent::KeyPressed, keyCode(k.keysym)));
        out.back().typed = typedKey(k.keysym);
        return;
    }
    // Compared with the remembered key rather than tested with isFullScreenKey: if Alt comes up
    // before Enter, the release no longer looks like Alt+Enter, yet the game must not get a
    // release without a press.
    if (state.fullScreenKey != 0 && k.keysym.sym == state.fullScreenKey) {
        state.fullScreenKey = 0;
        return;
    }
    out.push_back(plain(InputEvent::KeyReleased, keyCode(k.keysym)));
    out.back().typed = typedKey(k.keysym);
}

}  // namespace

int keyCode(const SDL_Keysym& k) {
    using K = KeyCode;
    auto code = [](K c) { return static_cast<int>(c); };
    // Relies on KEY_0 to KEY_9 being consecutive in KeyCode: SDLK_7 gives KEY_0 + 7. The keypad
    // needs its own range and a separate case for 0, because SDL numbers keypad 0 after keypad 9.
    if (k.sym >= SDLK_0 && k.sym <= SDLK_9) return code(K::KEY_0) + (k.sym - SDLK_0);
    if (k.sym >= SDLK_KP_1 && k.sym <= SDLK_KP_9) return code(K::KEY_1) + (k.sym - SDLK_KP_1);
    switch (k.sym) {
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK:
            return code(K::KEY_BACK);
        case SDLK_ESCAPE:
            return code(K::KEY_ESCAPE);
        case SDLK_F10:
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return code(K::KEY_MENU);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return code(K::KEY_ENTER);
        case SDLK_TAB:
            return code((k.mod & KMOD_SHIFT) ? K::KEY_BACK_TAB : K::KEY_TAB);
        case SDLK_LEFT:
            return code(K::KEY_LEFT);
        case SDLK_RIGHT:
            return code(K::KEY_RIGHT);
        case SDLK_UP:
            return code(K::KEY_UP);
        case SDLK_DOWN:
            return code(K::KEY_DOWN);
        case SDLK_KP_0:
            return code(K::KEY_0);
        case SDLK_SPACE:
            return code(K::KEY_SPACE);
        case SDLK_m:
            return code(K::KEY_M);
        case SDLK_p:
            return code(K::KEY_P);
        case SDLK_r:
            return code(K::KEY_R);
        default:
            // A key without a code still reaches the game as an event with key 0, and its typed
            // value may say what it was.
            return 0;
    }
}

// Appends to out without clearing it. One SDL event may add none, one, or two, as when minimising
// sends FocusLost and then Hidden.
void translateEvent(const SDL_Event& event, InputState& state, std::vector<InputEvent>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            mouseButton(event.button, state, out);
            break;
        case SDL_MOUSEMOTION:
            // A real mouse movement puts the pad's pointer away, but not while A is held:
            // movePadPointer sends no moves for a hidden pointer, so the drag would stall.
            if (event.motion.which != SDL_TOUCH_MOUSEID && !state.pad.pressed) state.pad.shown = false;
            if (state.mouseDown && event.motion.which != SDL_TOUCH_MOUSEID) {
                float x = 0, y = 0;
                // The result is ignored on purpose of the drag: a move past the picture's edge is
                // still sent.
                windowToView(state.shape, static_cast<float>(event.motion.x),
                             static_cast<float>(event.motion.y), x, y);
                out.push_back(touch(InputEvent::TouchMoved, x, y));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            finger(event.tfinger, state, out);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            keyboard(event.key, state, out);
            break;
        case SDL_WINDOWEVENT:
            windowEvent(event.window, state, out);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            padButton(event.cbutton, state, out);
            break;
        case SDL_CONTROLLERAXISMOTION:
            padAxis(event.caxis, state, out);
            break;
        case SDL_QUIT:
            out.push_back(plain(InputEvent::Quit));
            break;
        default:
            break;
    }
}

// Meant to run regularly, since a held stick or d-pad sends no further events: it turns their
// stored positions into movement over the time since the last call.
void movePadPointer(InputState& state, Uint64 nowMs, std::vector<InputEvent>& out) {
    PadPointer& p = state.pad;
    const float dx = lean(p.stickX) * kStickSpeed + static_cast<float>(p.padX) * kPadSpeed;
    const float dy = lean(p.stickY) * kStickSpeed + static_cast<float>(p.padY) * kPadSpeed;
    // A frame's worth at most: after a stall the pointer does not leap across the view.
    const float seconds = p.lastMove ? std::min(0.05f, static_cast<float>(nowMs - p.lastMove) / 1000.0f) : 0;
    // Updated before the early return, so time spent idle is not added to the first move after it.
    p.lastMove = nowMs;
    if (!p.shown || (dx == 0 && dy == 0) || seconds <= 0) return;
    // At full lean 1100 pixels a second over 16 ms is 17.6 pixels; after a long stall the cap of
    // 0.05 s allows 55. A view 1024 wide keeps x between 0 and 1023.
    const float x = std::clamp(p.x + dx * seconds, 0.0f, static_cast<float>(state.shape.viewW - 1));
    const float y = std::clamp(p.y + dy * seconds, 0.0f, static_cast<float>(state.shape.viewH - 1));
    // Pushing against an edge changes nothing, so no repeated TouchMoved is sent.
    if (x == p.x && y == p.y) return;
    p.x = x;
    p.y = y;
    if (!p.pressed) return;
    out.push_back(touch(InputEvent::TouchMoved, x, y));
    out.back().touch = InputEvent::kGamepadTouch;
}

}  // namespace eng::sdl
