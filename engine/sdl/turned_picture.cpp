// Turned pictures without per-frame triangles (see turned_picture.h).
#include "engine/sdl/turned_picture.h"

#include <algorithm>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void findSpans(Sampled& s) {
    s.from.assign(static_cast<size_t>(s.h), 0);
    s.to.assign(static_cast<size_t>(s.h), 0);
    for (int y = 0; y < s.h; ++y) {
        const uint32_t* row = s.texels.data() + static_cast<std::ptrdiff_t>(y) * s.w;
        int             a = 0, b = s.w;
        while (a < b && (row[a] >> 24) == 0) ++a;
        while (b > a && (row[b - 1] >> 24) == 0) --b;
        s.from[static_cast<size_t>(y)] = static_cast<uint16_t>(a);
        s.to[static_cast<size_t>(y)] = static_cast<uint16_t>(b);
    }
}

namespace {

#if defined(__SSE2__)
// x / 255 for each 16-bit lane, x up to 255 * 255: (x + 1 + (x >> 8)) >> 8 is exact there.
inline __m128i div255(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two pixels in 16-bit lanes (blue, green, red, alpha each), blended as SDL's per-pixel path does
// without a tint: colour premultiplied by the texel's alpha plus the pixel times what the texel
// leaves, alpha as the texel's plus the pixel's times what it leaves.
inline __m128i blendTwo(__m128i s, __m128i d) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);  // each pixel's alpha
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // The alpha lane is multiplied by 255 (and so kept): the texel's alpha itself.
    return _mm_add_epi16(div255(_mm_mullo_epi16(s, _mm_or_si128(a, alphaLanes))),
                         div255(_mm_mullo_epi16(d, keep)));
}

// Four pixels at a time; returns how many it did (a multiple of four).
int blendPlainRow(const uint32_t* src, uint32_t* dst, int n, uint32_t alphaMask) {
    const __m128i zero = _mm_setzero_si128(), mask = _mm_set1_epi32(static_cast<int>(alphaMask | 0xffffff));
    int           i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = blendTwo(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendTwo(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(_mm_packus_epi16(lo, hi), mask));
    }
    return i;
}
#else
int blendPlainRow(const uint32_t*, uint32_t*, int, uint32_t) { return 0; }
#endif

}  // namespace

void blendSampled(const Sampled& s, int x, int y, const PixelRect& clip, Color4B tint, Blend blend,
                  const Frame32& frame) {
    const int x0 = std::max({x, clip.x, 0}), x1 = std::min({x + s.w, clip.x + clip.w, frame.w});
    const int y0 = std::max({y, clip.y, 0}), y1 = std::min({y + s.h, clip.y + clip.h, frame.h});
    if (x1 <= x0 || y1 <= y0) return;
    const uint32_t mr = tint.r, mg = tint.g, mb = tint.b, ma = tint.a;
    const bool     modColor = mr != 255 || mg != 255 || mb != 255, modAlpha = ma != 255;
    const bool     add = blend == Blend::Additive;
    // An opaque texel, blended without tint, replaces the pixel (its alpha 255).
    const bool     plainOpaque = !add && !modColor && !modAlpha;
    const uint32_t opaqueAlpha = frame.alpha ? 0xff000000u : 0;
    for (int py = y0; py < y1; ++py) {
        // Wholly transparent texels change nothing in a frame with alpha; without, SDL writes the
        // pixel anew (its padding byte as 0), so the whole row is blended there.
        int from = x0, to = x1;
        if (frame.alpha) {
            from = std::max(x0, x + s.from[static_cast<size_t>(py - y)]);
            to = std::min(x1, x + s.to[static_cast<size_t>(py - y)]);
        }
        const uint32_t* src = s.texels.data() + static_cast<std::ptrdiff_t>(py - y) * s.w + (from - x);
        auto*           dst =
            reinterpret_cast<uint32_t*>(frame.pixels + static_cast<std::ptrdiff_t>(py) * frame.pitch) + from;
        // Untinted alpha blending, the boats' own, four pixels at a time; the rest one by one.
        if (plainOpaque && to > from) {
            const int done = blendPlainRow(src, dst, to - from, opaqueAlpha);
            src += done;
            dst += done;
            from += done;
        }
        for (int px = from; px < to; ++px, ++src, ++dst) {
            const uint32_t t = *src;
            uint32_t       sa = t >> 24;
            if (sa == 255 && plainOpaque) {
                *dst = opaqueAlpha | (t & 0xffffff);
                continue;
            }
            if (sa == 0 && frame.alpha) continue;
            uint32_t sr = (t >> 16) & 0xff, sg = (t >> 8) & 0xff, sb = t & 0xff;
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
