// Turning SDL's window events into the engine's input events.
//
// Kept apart from the platform so the mapping can be checked with hand-made SDL events, without a
// window. One pointer at a time: the left mouse button or the first finger down; the engine's touch
// events carry no touch id, so a second finger is ignored until the first one lifts.
#pragma once

#include <SDL.h>

#include <vector>

#include "engine/platform.h"

namespace eng::sdl {

// What the mapping remembers between events.
struct InputState {
    int          width = 0, height = 0;  // view size in pixels, for normalised finger positions
    bool         mouseDown = false;      // left button held: motion becomes TouchMoved
    bool         fingerDown = false;     // a finger is being followed ...
    SDL_FingerID finger = 0;             // ... this one
    bool         hidden = false;         // visibility last reported, so repeats are dropped
};

// Engine key code for an SDL key: 6 back (Escape, Backspace), 18 menu (F10, M), 0 anything else.
int keyCode(SDL_Keycode key);

// Appends the engine events one SDL event stands for (often none).
void translateEvent(const SDL_Event& event, InputState& state, std::vector<InputEvent>& out);

}  // namespace eng::sdl
