// A frame's drawing kept as a list, and what changed between two frames (see draw_list.h).
#include "engine/sdl/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace eng::sdl {

namespace {

constexpr double kMostlyDamaged = 0.6;  // past this share of the area, all of it is drawn again

bool sameColor(Color4B a, Color4B b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t bits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Pixels from floor(lo) - 1 up to floor(hi) + 1 inclusive: whatever the renderer's rounding of the
// float coordinates (it truncates them), it touches nothing outside.
void span(float lo, float hi, int& start, int& end) {
    start = static_cast<int>(std::floor(lo)) - 1;
    end = static_cast<int>(std::floor(hi)) + 2;
}

}  // namespace

bool operator==(const DrawCmd& a, const DrawCmd& b) {
    if (a.kind != b.kind || a.blend != b.blend || a.id != b.id || !sameColor(a.tint, b.tint)) return false;
    for (int i = 0; i < 4; ++i)
        if (a.v[i].x != b.v[i].x || a.v[i].y != b.v[i].y || a.v[i].u != b.v[i].u || a.v[i].v != b.v[i].v)
            return false;
    return true;
}

uint64_t hashOf(const DrawCmd& c) {
    uint64_t h = mix(0, static_cast<uint64_t>(c.kind) << 8 | static_cast<uint64_t>(c.blend));
    h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(c.id)));
    h = mix(h, static_cast<uint64_t>(c.tint.r) | static_cast<uint64_t>(c.tint.g) << 8 |
                   static_cast<uint64_t>(c.tint.b) << 16 | static_cast<uint64_t>(c.tint.a) << 24);
    for (const Vertex& v : c.v) h = mix(mix(h, bits(v.x) << 32 | bits(v.y)), bits(v.u) << 32 | bits(v.v));
    return h;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect reach(const DrawCmd& c, const ViewToOutput& t) {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (c.kind == DrawCmd::Fill) {
        // A fill is at least one pixel wide and high, however thin.
        minX = t.x(c.v[0].x);
        minY = t.y(c.v[0].y);
        maxX = minX + std::max(c.v[1].x * t.sx, 1.0f);
        maxY = minY + std::max(c.v[1].y * t.sy, 1.0f);
    } else {
        minX = maxX = t.x(c.v[0].x);
        minY = maxY = t.y(c.v[0].y);
        for (int i = 1; i < 4; ++i) {
            const float x = t.x(c.v[i].x), y = t.y(c.v[i].y);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return {};
    // Far beyond any output: clamp before converting, so the arithmetic stays in range.
    constexpr float kFar = 1 << 24;
    minX = std::clamp(minX, -kFar, kFar), maxX = std::clamp(maxX, -kFar, kFar);
    minY = std::clamp(minY, -kFar, kFar), maxY = std::clamp(maxY, -kFar, kFar);
    PixelRect r;
    int       x1 = 0, y1 = 0;
    span(minX, maxX, r.x, x1);
    span(minY, maxY, r.y, y1);
    r.w = x1 - r.x;
    r.h = y1 - r.y;
    return r;
}

void damage(const std::vector<DrawCmd>& before, const std::vector<DrawCmd>& after, const ViewToOutput& t,
            const PixelRect& area, int tile, std::vector<PixelRect>& out) {
    out.clear();
    if (isEmpty(area) || tile <= 0) return;
    const int            cols = (area.w + tile - 1) / tile, rows = (area.h + tile - 1) / tile;
    std::vector<uint8_t> hit(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
    size_t               damaged = 0;
    auto                 mark = [&](const DrawCmd& c) {
        const PixelRect r = intersect(reach(c, t), area);
        if (isEmpty(r)) return;
        const int c0 = (r.x - area.x) / tile, c1 = (r.x + r.w - 1 - area.x) / tile;
        const int r0 = (r.y - area.y) / tile, r1 = (r.y + r.h - 1 - area.y) / tile;
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col) {
                uint8_t& h =
                    hit[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
                damaged += h == 0;
                h = 1;
            }
    };

    // The old commands by hash, each hash's in drawing order.
    std::vector<std::pair<uint64_t, size_t>> old(before.size());
    for (size_t i = 0; i < before.size(); ++i) old[i] = {hashOf(before[i]), i};
    std::sort(old.begin(), old.end());
    std::vector<uint8_t> matched(before.size(), 0);
    size_t               next = 0;  // old commands before this one can no longer be matched
    for (const DrawCmd& c : after) {
        const uint64_t h = hashOf(c);
        auto           it = std::lower_bound(old.begin(), old.end(), std::pair<uint64_t, size_t>{h, next});
        bool           found = false;
        for (; it != old.end() && it->first == h; ++it)
            if (before[it->second] == c) {
                matched[it->second] = 1;
                next = it->second + 1;
                found = true;
                break;
            }
        if (!found) mark(c);
    }
    for (size_t i = 0; i < before.size(); ++i)
        if (!matched[i]) mark(before[i]);
    if (damaged == 0) return;
    if (static_cast<double>(damaged) > kMostlyDamaged * static_cast<double>(hit.size())) {
        out.push_back(area);
        return;
    }

    // Runs of damaged tiles in each row; a run that continues the same run of the row above grows
    // that rectangle downwards.
    std::vector<size_t> open;  // indices into out of the previous row's runs
    std::vector<size_t> now;
    for (int row = 0; row < rows; ++row) {
        now.clear();
        for (int col = 0; col < cols;) {
            if (!hit[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)]) {
                ++col;
                continue;
            }
            int end = col;
            while (end < cols &&
                   hit[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(end)])
                ++end;
            const PixelRect run{area.x + col * tile, area.y + row * tile, (end - col) * tile, tile};
            bool            grown = false;
            for (size_t k : open)
                if (out[k].x == run.x && out[k].w == run.w && out[k].y + out[k].h == run.y) {
                    out[k].h += tile;
                    now.push_back(k);
                    grown = true;
                    break;
                }
            if (!grown) {
                out.push_back(run);
                now.push_back(out.size() - 1);
            }
            col = end;
        }
        open.swap(now);
    }
    for (PixelRect& r : out) r = intersect(r, area);
}

}  // namespace eng::sdl
