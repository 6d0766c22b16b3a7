// A marker that stays over the game while the program wants it: "REPLAY 2x" in the top-left
// corner while a kept game is watched.
//
// Drawn by the director over the frame like the notice (a dark band with one line of white text,
// sized to the view, after a red dot), so it is never a node of the scene and dumps do not see it.
// It is the program's, not the game's: it is not traced, so a watched game traces as it was played.
// Costs one text texture per text; nothing while none is set.
#pragma once

#include <string>

namespace eng {

struct RenderContext;

// Shows text over the game from the next frame until it is set again; "" takes it away. Game thread.
void        setMarker(const std::string& text);
std::string shownMarker();

// Director hooks: draw the marker; free its texture before the platform closes.
void drawMarker(RenderContext& rc);
void clearMarker();

}  // namespace eng
