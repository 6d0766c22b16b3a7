// What drawing needs: the backend and the view it draws into, handed down the node tree.
// Engine code only: a game's nodes are drawn by the engine, never by the game.
#pragma once

namespace eng {

class Platform;

struct RenderContext {
    Platform* platform = nullptr;
    float     viewWidth = 0, viewHeight = 0;
    float     outputScale = 1;  // output pixels per view pixel: text is made this much larger
    int       artSet = 1;       // the pictures' art set (1, 2 or 3; see texture.h)
    float     alpha = 1;        // multiplies every tint (used by fades)
    long      culled = 0;       // quads skipped because they were outside the view
    long      drawn = 0;        // quads handed to the backend
};

}  // namespace eng
