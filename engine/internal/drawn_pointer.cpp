// The gamepad's pointer (see drawn_pointer.h).
#include "engine/internal/drawn_pointer.h"

#include <algorithm>
#include <utility>

#include "engine/internal/platform.h"
#include "engine/internal/render_context.h"

namespace eng {

namespace {

// The arrow in units of its size, tip at (0, 0): the head, then the tail, each one quad (clockwise
// from top-left; the head's last two corners meet, making it a triangle).
constexpr float kHead[4][2] = {{0, 0}, {12, 12}, {0, 17}, {0, 17}};
constexpr float kTail[4][2] = {{4, 12}, {7.5f, 11}, {11, 19}, {7.5f, 20.5f}};

void shape(RenderContext& rc, const float (&q)[4][2], float x, float y, float unit, float dx, float dy,
           Color4B color) {
    Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {x + q[i][0] * unit + dx, y + q[i][1] * unit + dy, 0, 0};
    rc.platform->drawQuad(0, v, color, Blend::Alpha);
}

}  // namespace

void drawPointer(RenderContext& rc) {
    float x = 0, y = 0;
    if (!rc.platform || !rc.platform->drawnPointer(x, y)) return;
    const float   unit = std::max(1.0f, rc.viewHeight / 768.0f) * 1.3f;
    const Color4B edge{10, 24, 38, 230}, fill{255, 255, 255, 255};
    // The dark edge: the arrow pushed a little each way under the white one.
    for (const auto& [dx, dy] : {std::pair{-1.5f, 0.0f}, {1.5f, 0.0f}, {0.0f, -1.5f}, {0.0f, 1.5f}}) {
        shape(rc, kHead, x, y, unit, dx * unit, dy * unit, edge);
        shape(rc, kTail, x, y, unit, dx * unit, dy * unit, edge);
    }
    shape(rc, kHead, x, y, unit, 0, 0, fill);
    shape(rc, kTail, x, y, unit, 0, 0, fill);
}

}  // namespace eng
