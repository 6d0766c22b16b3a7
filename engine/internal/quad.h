// Turning a node's box into the four corners the backend draws, and skipping what is off the view.
// Engine code only: the drawable nodes share it.
#pragma once

#include "engine/base.h"
#include "engine/internal/platform.h"
#include "engine/node.h"

namespace eng {

class Texture;

// Quad corners of a w×h box in node space, mapped to view pixels.
void corners(const Affine& t, float w, float h, float viewH, Vertex out[4]);
// Whether the quad lies wholly outside a view of that size.
bool outsideView(const Vertex v[4], float viewW, float viewH);
// Draws a texture's whole picture with the node transform t, unless it is outside the view.
void drawTexture(RenderContext& rc, Texture* tex, const Affine& t, Color4B tint);

}  // namespace eng
