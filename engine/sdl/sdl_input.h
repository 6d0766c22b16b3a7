// Turning SDL's window events into the engine's input events.
//
// Kept apart from the platform so the mapping can be checked with hand-made SDL events, without a
// window. The left mouse button is one touch (id 0); a touch screen's fingers are touches of their
// own, several at once as on the phone (the first down is 0 too, the others -1, -2 …), but never
// together with the mouse. Pointer positions go through the window's letterbox to view pixels; a
// press on a bar is no touch. F11 and Alt+Enter are the window's own (full screen) and never reach
// the game.
//
// A gamepad moves a pointer over the view that the engine draws (the left stick, faster the further
// it leans; the d-pad slowly, for aiming): A is a touch at the pointer (down, moved, up), Start the
// level's pause key (P) and B the desktop's back key (Escape). The pointer shows from the pad's
// first use for aiming until the mouse moves or a finger touches. Where the engine lets the pad
// lead the keyboard focus (a scene with buttons and no level in play, key_focus.h), the d-pad and a
// lean of the stick are the arrow keys instead and A is Enter, pressing the focused button; A is
// Enter too while the program highlights a boat (highlight.h). X and the right shoulder are Tab, Y
// and the left shoulder Shift+Tab, everywhere.
#pragma once

#include <SDL.h>

#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/letterbox.h"

namespace eng::sdl {

// The gamepad's pointer.
struct PadPointer {
    bool   shown = false;           // drawn over the game
    bool   pressed = false;         // A is held: the pointer is a touch
    float  x = 0, y = 0;            // on the view, in view pixels
    float  stickX = 0, stickY = 0;  // the left stick, -1 … 1
    int    padX = 0, padY = 0;      // the d-pad, -1, 0 or 1
    Uint64 lastMove = 0;            // SDL's millisecond clock when the pointer last moved
    int    aKey = 0;                // A went down as this key (Enter), not as a touch; 0: as a touch
    int    dpadKeys[4] = {};        // a d-pad direction held down as this arrow key (up, down, left, right)
    bool   stickLeaned[2] = {};     // the stick's axis leaned far as an arrow key: back to the middle first
};

// What the mapping remembers between events.
struct InputState {
    static constexpr int kFingers = 10;  // fingers followed at once; more are ignored
    WindowShape          shape;          // view, window and output sizes (the platform keeps them current)
    bool                 mouseDown = false;          // left button held: motion becomes TouchMoved
    bool                 fingerDown[kFingers] = {};  // a finger is being followed in this slot ...
    SDL_FingerID         finger[kFingers] = {};      // ... this one (its touch id: 0 for slot 0, else -slot)
    PadPointer           pad;
    bool                 hidden = false;     // visibility last reported, so repeats are dropped
    bool                 focused = true;     // focus last reported, so repeats are dropped
    SDL_Keycode          fullScreenKey = 0;  // held key that toggled full screen: its release is dropped too
    bool toggleFullScreen = false;           // set when a full-screen key went down; the platform clears it
};

// Engine key code (KeyCode) for an SDL key: 6 the phone's back (Backspace, the back key of a
// keyboard or remote), 18 menu (F10 and the keyboard's menu keys), 27 Escape, Enter (either),
// Tab and Shift+Tab, the four arrows, the digits (either row), Space, M, P and R; 0 anything else.
int keyCode(const SDL_Keysym& key);

// Appends the engine events one SDL event stands for (often none).
void translateEvent(const SDL_Event& event, InputState& state, std::vector<InputEvent>& out);
// Moves the gamepad's pointer for the time since it last moved (call once per poll, after the
// events; nowMs: SDL_GetTicks64()), appending a TouchMoved while A is held.
void movePadPointer(InputState& state, Uint64 nowMs, std::vector<InputEvent>& out);

}  // namespace eng::sdl
