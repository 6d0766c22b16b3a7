// The pointer a gamepad moves over the game, drawn by the director over the frame like the notice:
// a white arrow with a dark edge, its tip where the platform says the pointer is
// (Platform::drawnPointer), sized to the view. Never a node; costs nothing while none shows.
#pragma once

namespace eng {

struct RenderContext;

void drawPointer(RenderContext& rc);

}  // namespace eng
