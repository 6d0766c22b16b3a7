// Turning SDL's window events into the engine's input events (see sdl_input.h).
//
// SDL reports a touch twice by default (the finger and a synthetic mouse click) and can also turn
// mouse clicks into synthetic fingers; each tap must reach the game once, so both copies are dropped.
#include "engine/sdl/sdl_input.h"

namespace eng::sdl {

namespace {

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

void mouseButton(const SDL_MouseButtonEvent& b, InputState& state, std::vector<InputEvent>& out) {
    if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) return;
    const float x = static_cast<float>(b.x), y = static_cast<float>(b.y);
    if (b.type == SDL_MOUSEBUTTONDOWN) {
        if (state.mouseDown || state.fingerDown) return;
        state.mouseDown = true;
        out.push_back(touch(InputEvent::TouchBegan, x, y));
    } else if (state.mouseDown) {
        state.mouseDown = false;
        out.push_back(touch(InputEvent::TouchEnded, x, y));
    }
}

void finger(const SDL_TouchFingerEvent& f, InputState& state, std::vector<InputEvent>& out) {
    if (f.touchId == SDL_MOUSE_TOUCHID) return;
    const float x = f.x * static_cast<float>(state.width), y = f.y * static_cast<float>(state.height);
    if (f.type == SDL_FINGERDOWN) {
        if (state.fingerDown || state.mouseDown) return;
        state.fingerDown = true;
        state.finger = f.fingerId;
        out.push_back(touch(InputEvent::TouchBegan, x, y));
        return;
    }
    if (!state.fingerDown || f.fingerId != state.finger) return;
    if (f.type == SDL_FINGERMOTION) {
        out.push_back(touch(InputEvent::TouchMoved, x, y));
    } else {
        state.fingerDown = false;
        out.push_back(touch(InputEvent::TouchEnded, x, y));
    }
}

void visibility(bool hidden, InputState& state, std::vector<InputEvent>& out) {
    if (state.hidden == hidden) return;
    state.hidden = hidden;
    out.push_back(plain(hidden ? InputEvent::Hidden : InputEvent::Shown));
}

// Shifted '=' and the keypad's plus both mean '+' to a player, whatever the keyboard's layout.
int typedKey(const SDL_Keysym& k) {
    if (k.sym == SDLK_RIGHT) return InputEvent::kTypedRight;
    if (k.sym == SDLK_KP_PLUS || (k.sym == SDLK_EQUALS && (k.mod & KMOD_SHIFT))) return '+';
    if (k.sym == SDLK_ESCAPE) return 27;
    if (k.sym >= 32 && k.sym < 127) return static_cast<int>(k.sym);
    return 0;
}

}  // namespace

int keyCode(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK: return 6;
        case SDLK_F10:
        case SDLK_m:
        case SDLK_MENU: return 18;
        default: return 0;
    }
}

void translateEvent(const SDL_Event& event, InputState& state, std::vector<InputEvent>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouseButton(event.button, state, out); break;
        case SDL_MOUSEMOTION:
            if (state.mouseDown && event.motion.which != SDL_TOUCH_MOUSEID)
                out.push_back(touch(InputEvent::TouchMoved, static_cast<float>(event.motion.x),
                                    static_cast<float>(event.motion.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: finger(event.tfinger, state, out); break;
        case SDL_KEYDOWN:
            // Auto-repeat would turn one long press into many presses.
            if (!event.key.repeat) {
                out.push_back(plain(InputEvent::KeyPressed, keyCode(event.key.keysym.sym)));
                out.back().typed = typedKey(event.key.keysym);
            }
            break;
        case SDL_KEYUP:
            out.push_back(plain(InputEvent::KeyReleased, keyCode(event.key.keysym.sym)));
            out.back().typed = typedKey(event.key.keysym);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: visibility(true, state, out); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: visibility(false, state, out); break;
                default: break;
            }
            break;
        case SDL_QUIT: out.push_back(plain(InputEvent::Quit)); break;
        default: break;
    }
}

}  // namespace eng::sdl
