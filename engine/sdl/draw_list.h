// A frame's drawing kept as a list, and what changed between two frames.
//
// The backend records a frame's quads and fills (in view pixels) instead of drawing each at once,
// and draws the list at the end of the frame, mapped onto the output's own pixels. Where the output
// keeps its pixels from one frame to the next (the software renderer on a surface), only the
// places where the two lists differ are drawn again and shown: a frame of boats sailing over a still
// harbour touches a few per cent of the screen.
//
// What can differ: commands are matched in order (a command of the new frame is the same as one of
// the old frame that comes after the last match); every unmatched command's reach, old or new, is
// damaged. A pixel outside the damage is covered by the same commands in the same order in both
// frames, so it is the same pixel. Equal commands draw equal pixels: texture ids are never reused
// and a texture's pixels never change. Plain arithmetic; O(n log n) in the commands.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/letterbox.h"

namespace eng::sdl {

struct DrawCmd {
    enum Kind : uint8_t { Quad, Fill };
    Kind      kind = Quad;
    Blend     blend = Blend::Alpha;
    TextureId id = 0;  // 0: an untextured quad or a fill
    Color4B   tint;
    Vertex    v[4];  // a quad's corners, clockwise from top-left; a fill's x, y in v[0], w, h in v[1]
};

bool     operator==(const DrawCmd& a, const DrawCmd& b);
uint64_t hashOf(const DrawCmd& c);

// View pixels to output pixels: output = offset + view * scale, per axis (the letterbox).
struct ViewToOutput {
    float sx = 1, sy = 1, ox = 0, oy = 0;
    float x(float viewX) const { return ox + viewX * sx; }
    float y(float viewY) const { return oy + viewY * sy; }
};

// The output pixels a command can touch: its box, with a pixel's margin for the renderer's rounding
// of float coordinates to whole pixels. Empty (w or h 0) when it touches none.
PixelRect reach(const DrawCmd& c, const ViewToOutput& t);

PixelRect   intersect(const PixelRect& a, const PixelRect& b);
inline bool isEmpty(const PixelRect& r) { return r.w <= 0 || r.h <= 0; }

// The rectangles of `area` (on a grid of `tile` pixels, merged into rows and columns, not
// overlapping) whose pixels can differ between a picture of `before` and one of `after`, both drawn
// with `t`. Empty when nothing changed; the whole area when most of it did.
void damage(const std::vector<DrawCmd>& before, const std::vector<DrawCmd>& after, const ViewToOutput& t,
            const PixelRect& area, int tile, std::vector<PixelRect>& out);

}  // namespace eng::sdl
