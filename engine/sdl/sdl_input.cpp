// Turning SDL's window events into the engine's input events (see sdl_input.h).
//
// SDL reports a touch twice by default (the finger and a synthetic mouse click) and can also turn
// mouse clicks into synthetic fingers; each tap must reach the game once, so both copies are dropped.
#include "engine/sdl/sdl_input.h"

#include "engine/director.h"
#include "engine/event_dispatcher.h"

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
    float      x = 0, y = 0;
    const bool onPicture = windowToView(state.shape, static_cast<float>(b.x), static_cast<float>(b.y), x, y);
    if (b.type == SDL_MOUSEBUTTONDOWN) {
        if (state.mouseDown || state.fingerDown || !onPicture) return;
        state.mouseDown = true;
        out.push_back(touch(InputEvent::TouchBegan, x, y));
    } else if (state.mouseDown) {
        state.mouseDown = false;
        out.push_back(touch(InputEvent::TouchEnded, x, y));
    }
}

void finger(const SDL_TouchFingerEvent& f, InputState& state, std::vector<InputEvent>& out) {
    if (f.touchId == SDL_MOUSE_TOUCHID) return;
    // Finger positions are fractions of the window.
    const WindowShape& s = state.shape;
    const float        windowW = static_cast<float>(s.windowW > 0 ? s.windowW : s.viewW);
    const float        windowH = static_cast<float>(s.windowH > 0 ? s.windowH : s.viewH);
    float              x = 0, y = 0;
    const bool         onPicture = windowToView(s, f.x * windowW, f.y * windowH, x, y);
    if (f.type == SDL_FINGERDOWN) {
        if (state.fingerDown || state.mouseDown || !onPicture) return;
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

void focus(bool focused, InputState& state, std::vector<InputEvent>& out) {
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
        if (isFullScreenKey(k.keysym)) {
            state.fullScreenKey = k.keysym.sym;
            state.toggleFullScreen = true;
            return;
        }
        out.push_back(plain(InputEvent::KeyPressed, keyCode(k.keysym)));
        out.back().typed = typedKey(k.keysym);
        return;
    }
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
            return 0;
    }
}

void translateEvent(const SDL_Event& event, InputState& state, std::vector<InputEvent>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            mouseButton(event.button, state, out);
            break;
        case SDL_MOUSEMOTION:
            if (state.mouseDown && event.motion.which != SDL_TOUCH_MOUSEID) {
                float x = 0, y = 0;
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
        case SDL_QUIT:
            out.push_back(plain(InputEvent::Quit));
            break;
        default:
            break;
    }
}

}  // namespace eng::sdl
