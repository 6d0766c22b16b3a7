// Turned pictures without per-frame triangles (see turned_picture.h).
#include "engine/sdl/turned_picture.h"

#include <algorithm>
#include <cstddef>

namespace eng::sdl {

WholeCorners wholeCorners(const Vertex v[4]) {
    WholeCorners c;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = static_cast<int>(v[i].x);
        c.y[i] = static_cast<int>(v[i].y);
    }
    return c;
}

bool drawnAsTriangles(const Vertex v[4]) {
    // SDL looks at the second triangle (0, 2, 3) against the first (0, 1, 2): its top-left and
    // bottom-right corners, then whether both triangles are right-angled on them.
    const int k[3] = {0, 2, 3};
    auto      x = [&](int i) { return v[i].x; };
    auto      y = [&](int i) { return v[i].y; };
    int       a = 0, b = 0;
    if (x(k[0]) <= x(k[1]) && y(k[0]) <= y(k[1]))
        a = (x(k[0]) <= x(k[2]) && y(k[0]) <= y(k[2])) ? k[0] : k[2];
    else
        a = (x(k[1]) <= x(k[2]) && y(k[1]) <= y(k[2])) ? k[1] : k[2];
    if (x(k[0]) >= x(k[1]) && y(k[0]) >= y(k[1]))
        b = (x(k[0]) >= x(k[2]) && y(k[0]) >= y(k[2])) ? k[0] : k[2];
    else
        b = (x(k[1]) >= x(k[2]) && y(k[1]) >= y(k[2])) ? k[1] : k[2];
    const int c = (k[0] != a && k[0] != b) ? k[0] : (k[1] != a && k[1] != b) ? k[1] : k[2];
    const int c2 = (0 != a && 0 != b) ? 0 : (1 != a && 1 != b) ? 1 : 2;
    auto      rightAngled = [&](int third) {
        return (x(a) == x(third) && y(b) == y(third)) || (y(a) == y(third) && x(b) == x(third));
    };
    return !(rightAngled(c) && rightAngled(c2));
}

bool quarterTurnBox(const Vertex v[4], PixelRect& box, int& turn) {
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        if (v[i].u != kUv[i][0] || v[i].v != kUv[i][1]) return false;
    const WholeCorners c = wholeCorners(v);
    const int          x0 = *std::min_element(c.x, c.x + 4), x1 = *std::max_element(c.x, c.x + 4);
    const int          y0 = *std::min_element(c.y, c.y + 4), y1 = *std::max_element(c.y, c.y + 4);
    if (x1 <= x0 || y1 <= y0) return false;
    // Where the texture's corners 0..3 sit on the box for each turn (0: left/top, 1: right/bottom).
    static const int kAt[4][4][2] = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},  // upright
        {{1, 0}, {1, 1}, {0, 1}, {0, 0}},  // a quarter turn clockwise
        {{1, 1}, {0, 1}, {0, 0}, {1, 0}},  // half
        {{0, 1}, {0, 0}, {1, 0}, {1, 1}},  // three quarters
    };
    for (int t = 0; t < 4; ++t) {
        bool fits = true;
        for (int i = 0; i < 4 && fits; ++i)
            fits = c.x[i] == (kAt[t][i][0] ? x1 : x0) && c.y[i] == (kAt[t][i][1] ? y1 : y0);
        if (fits) {
            box = {x0, y0, x1 - x0, y1 - y0};
            turn = t;
            return true;
        }
    }
    return false;
}

void blendSampled(const uint32_t* sampled, int w, int h, int x, int y, const PixelRect& clip, Color4B tint,
                  Blend blend, const Frame32& frame) {
    const int x0 = std::max({x, clip.x, 0}), x1 = std::min({x + w, clip.x + clip.w, frame.w});
    const int y0 = std::max({y, clip.y, 0}), y1 = std::min({y + h, clip.y + clip.h, frame.h});
    if (x1 <= x0 || y1 <= y0) return;
    const uint32_t mr = tint.r, mg = tint.g, mb = tint.b, ma = tint.a;
    const bool     modColor = mr != 255 || mg != 255 || mb != 255, modAlpha = ma != 255;
    const bool     add = blend == Blend::Additive;
    for (int py = y0; py < y1; ++py) {
        const uint32_t* src = sampled + static_cast<std::ptrdiff_t>(py - y) * w + (x0 - x);
        auto*           dst =
            reinterpret_cast<uint32_t*>(frame.pixels + static_cast<std::ptrdiff_t>(py) * frame.pitch) + x0;
        for (int px = x0; px < x1; ++px, ++src, ++dst) {
            const uint32_t s = *src;
            uint32_t       sa = s >> 24;
            // Premultiplied to nothing, the pixel stays as it is (but SDL writes a frame without
            // alpha anew, padding byte and all).
            if (sa == 0 && frame.alpha) continue;
            uint32_t sr = (s >> 16) & 0xff, sg = (s >> 8) & 0xff, sb = s & 0xff;
            if (modColor) {
                sr = sr * mr / 255;
                sg = sg * mg / 255;
                sb = sb * mb / 255;
            }
            if (modAlpha) {
                sa = sa * ma / 255;
                if (sa == 0 && frame.alpha) continue;
            }
            if (sa < 255) {
                sr = sr * sa / 255;
                sg = sg * sa / 255;
                sb = sb * sa / 255;
            }
            const uint32_t d = *dst;
            uint32_t       dr = (d >> 16) & 0xff, dg = (d >> 8) & 0xff, db = d & 0xff;
            uint32_t       da = frame.alpha ? d >> 24 : 0xff;
            if (add) {
                dr = std::min(255u, sr + dr);
                dg = std::min(255u, sg + dg);
                db = std::min(255u, sb + db);
            } else {
                dr = sr + (255 - sa) * dr / 255;
                dg = sg + (255 - sa) * dg / 255;
                db = sb + (255 - sa) * db / 255;
                da = sa + (255 - sa) * da / 255;
            }
            *dst = (frame.alpha ? da << 24 : 0) | dr << 16 | dg << 8 | db;
        }
    }
}

}  // namespace eng::sdl
