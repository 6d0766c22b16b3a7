// The keyboard's way to a scene's buttons: a visible focus that Tab and the arrow keys move and
// Enter or Space presses.
//
// The buttons are those a tap could press now: each visible, enabled button of a visible, enabled
// menu on the stage (the dispatcher's touch targets), never during a fade. Tab and Shift+Tab step
// through them in reading order (rows from the top of the view, left to right in a row); an arrow
// goes to the nearest one in its direction. Enter or Space presses the focused button exactly as a
// tap would (Menu::press). Nothing shows until one of those keys is used; a touch, a new scene or
// a button that can no longer be pressed takes the focus away again, and then Enter and Space are
// the scene's own keys once more.
//
// The focus is drawn by the director over the frame, like the notice: a light ring on a dark one,
// thick enough to read on the title's sun and on water alike, around the button,
// never a node of the scene, so dumps do not see it. A move of the focus is traced ("keyfocus",
// with the button's picture and node id). Costs: a key or a drawn frame with the focus showing
// looks at the scene's menus (a cached list), not at the whole scene graph.
#pragma once

namespace eng {

struct RenderContext;

// A key on its way to the scene's listeners: true when the focus took it (Tab, Shift+Tab and the
// arrows whenever the scene has a button to go to; Enter and Space while the focus shows).
bool keyFocusTakes(int code, bool pressed);
// A touch began: the pointer is in charge again, and the focus goes.
void hideKeyFocus();
// The node id of the focused button, or 0 when the focus does not show.
long keyFocusedButton();
// Director hook: draws the ring around the focused button.
void drawKeyFocus(RenderContext& rc);

// The gamepad's share: the program says whether its d-pad and stick may move the focus (not while
// a level is in play, where they aim the pointer); they do where it may and the scene has a
// button to go to. The backend asks on each d-pad press and stick lean (a look at the menus).
void letPadMoveFocus(bool may);
bool padMovesFocus();

}  // namespace eng
