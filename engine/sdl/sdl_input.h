// Turning SDL's window events into the engine's input events.
//
// Kept apart from the platform so the mapping can be checked with hand-made SDL events, without a
// window. One pointer at a time: the left mouse button or the first finger down; the engine's touch
// events carry no touch id, so a second finger is ignored until the first one lifts. Pointer
// positions go through the window's letterbox to view pixels; a press on a bar is no touch.
// F11 and Alt+Enter are the window's own (full screen) and never reach the game.
#pragma once

#include <SDL.h>

#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/letterbox.h"

namespace eng::sdl {

// What the mapping remembers between events.
struct InputState {
    WindowShape  shape;                     // view, window and output sizes (the platform keeps them current)
    bool         mouseDown = false;         // left button held: motion becomes TouchMoved
    bool         fingerDown = false;        // a finger is being followed ...
    SDL_FingerID finger = 0;                // ... this one
    bool         hidden = false;            // visibility last reported, so repeats are dropped
    bool         focused = true;            // focus last reported, so repeats are dropped
    SDL_Keycode  fullScreenKey = 0;         // held key that toggled full screen: its release is dropped too
    bool         toggleFullScreen = false;  // set when a full-screen key went down; the platform clears it
};

// Engine key code (KeyCode) for an SDL key: 6 the phone's back (Backspace, the back key of a
// keyboard or remote), 18 menu (F10 and the keyboard's menu keys), 27 Escape, Enter (either),
// Tab and Shift+Tab, the four arrows, the digits (either row), Space, M, P and R; 0 anything else.
int keyCode(const SDL_Keysym& key);

// Appends the engine events one SDL event stands for (often none).
void translateEvent(const SDL_Event& event, InputState& state, std::vector<InputEvent>& out);

}  // namespace eng::sdl
