// Turned pictures without per-frame triangles, pixel for pixel what the triangles would draw.
//
// SDL's software renderer draws a turned quad as two triangles: for each pixel it finds the texel by
// barycentric interpolation (nearest, from the quad's corners rounded to whole pixels) and blends it
// with its slow per-pixel path, several times the cost of a plain copy. A boat sailing along its
// lane keeps its quarter turn, and the corners rounded to whole pixels keep their shape as it
// moves, so which texel lands on which pixel of its box never changes: the backend asks SDL once for
// that sampled picture (the same triangles drawn without blending) and afterwards blends it itself,
// with the same integer arithmetic SDL's per-pixel path uses. The result is the same to the bit.
//
// This file holds the arithmetic, free of SDL so it can be checked against SDL in a test: which
// corners qualify, and the blend. Costs: one pass over the box's pixels, most of them skipped
// (transparent texels change nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/letterbox.h"

namespace eng::sdl {

// The whole-pixel corners SDL's software renderer gives a quad: each coordinate truncated toward
// zero, as its geometry path does.
struct WholeCorners {
    int x[4] = {}, y[4] = {};
};
WholeCorners wholeCorners(const Vertex v[4]);

// Whether SDL's software renderer draws these corners (given clockwise from the texture's top-left,
// as two triangles sharing the 0-2 diagonal) as triangles rather than as a rectangle copy: it takes
// a quad for a copy when its float corners are exactly axis-aligned with the texture upright or
// mirrored, which a quarter turn never is but a half turn can be.
bool drawnAsTriangles(const Vertex v[4]);

// A quarter-turned quad's box and turn when its whole-pixel corners form an axis-aligned rectangle
// (turn 1, 2, 3 quarter turns clockwise; 0 upright), so every pixel of the box is covered once and
// the sampled picture depends only on the box's size and the turn. False for any other quad.
bool quarterTurnBox(const Vertex v[4], PixelRect& box, int& turn);

// A 32-bit frame with 8-bit red, green and blue at bits 16, 8 and 0, and alpha at 24 when it has one
// (SDL's ARGB8888 and RGB888).
struct Frame32 {
    uint8_t* pixels = nullptr;
    int      pitch = 0;  // bytes per row
    int      w = 0, h = 0;
    bool     alpha = false;
};

// A sampled picture: w x h ARGB8888 texels, tightly packed (what the triangles sample for each pixel
// of the box), and for each row the span of its texels that are not wholly transparent.
struct Sampled {
    std::vector<uint32_t> texels;
    std::vector<uint16_t> from, to;  // row y's visible texels are [from[y], to[y])
    int                   w = 0, h = 0;
};
// Fills in the spans once the texels are in.
void findSpans(Sampled& s);

// Blends the sampled picture, its box at x, y, over the frame within `clip`, tinted and blended as
// SDL's per-pixel triangle path does for a texture of the given blend mode.
void blendSampled(const Sampled& s, int x, int y, const PixelRect& clip, Color4B tint, Blend blend,
                  const Frame32& frame);

}  // namespace eng::sdl
