// Quads for the backend.
#include "engine/internal/quad.h"

#include <algorithm>

#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"
#include "engine/texture.h"

namespace eng {

// Maps a node's box to view pixels, tests it against the view and hands it to the backend. Node
// space has y up, so corners starts at (0, h) for the top-left and flips y: in a view 768 high,
// 700 becomes 68.
void corners(const Affine& t, float w, float h, float viewH, Vertex out[4]) {
    const Vec2  p[4] = {t.apply({0, h}), t.apply({w, h}), t.apply({w, 0}), t.apply({0, 0})};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) out[i] = {p[i].x, viewH - p[i].y, uv[i][0], uv[i][1]};
}

bool outsideView(const Vertex v[4], float viewW, float viewH) {
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, v[i].x);
        maxX = std::max(maxX, v[i].x);
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    // Tests the bounding box, so a rotated quad just past a corner may still be drawn; touching
    // the edge counts as inside.
    return maxX < 0 || minX > viewW || maxY < 0 || minY > viewH;
}

void drawTexture(RenderContext& rc, Texture* tex, const Affine& t, Color4B tint) {
    if (!tex || !rc.platform) return;
    Size   s = tex->getContentSize();
    Vertex v[4];
    corners(t, s.width, s.height, rc.viewHeight, v);
    if (outsideView(v, rc.viewWidth, rc.viewHeight)) {
        ++rc.culled;
        return;
    }
    // Cut down, not rounded: 255 at alpha 0.5 gives 127.
    tint.a = static_cast<uint8_t>(static_cast<float>(tint.a) * rc.alpha);
    rc.platform->drawQuad(tex->idFor(rc.artSet), v, tint, Blend::Alpha);
    ++rc.drawn;
}

}  // namespace eng
