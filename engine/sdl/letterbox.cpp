// Showing the view in a window of any shape (see letterbox.h).
#include "engine/sdl/letterbox.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eng::sdl {

namespace {
// The largest unit of the view's aspect still worth counting in whole steps; beyond it (1023x767,
// say) whole multiples would leave the window far smaller than the screen allows.
constexpr int kLargestAspectUnit = 64;
}  // namespace

PixelRect letterbox(int outputW, int outputH, int viewW, int viewH) {
    if (outputW <= 0 || outputH <= 0 || viewW <= 0 || viewH <= 0) return {};
    const double scale = std::min(static_cast<double>(outputW) / viewW, static_cast<double>(outputH) / viewH);
    PixelRect    r;
    r.w = std::clamp(static_cast<int>(std::lround(viewW * scale)), 1, outputW);
    r.h = std::clamp(static_cast<int>(std::lround(viewH * scale)), 1, outputH);
    r.x = (outputW - r.w) / 2;
    r.y = (outputH - r.h) / 2;
    return r;
}

namespace {
int orElse(int value, int fallback) { return value > 0 ? value : fallback; }
}  // namespace

PixelRect letterbox(const WindowShape& s) {
    const int windowW = orElse(s.windowW, s.viewW), windowH = orElse(s.windowH, s.viewH);
    return letterbox(orElse(s.outputW, windowW), orElse(s.outputH, windowH), s.viewW, s.viewH);
}

bool windowToView(const WindowShape& s, float windowX, float windowY, float& viewX, float& viewY) {
    viewX = viewY = 0;
    const int       windowW = orElse(s.windowW, s.viewW), windowH = orElse(s.windowH, s.viewH);
    const PixelRect r = letterbox(s);
    if (windowW <= 0 || windowH <= 0 || r.w <= 0 || r.h <= 0) return false;
    // Pointer units to output pixels: the same on most screens, twice as many on a high-DPI one.
    const double px = static_cast<double>(windowX) * orElse(s.outputW, windowW) / windowW;
    const double py = static_cast<double>(windowY) * orElse(s.outputH, windowH) / windowH;
    viewX = static_cast<float>((px - r.x) * s.viewW / r.w);
    viewY = static_cast<float>((py - r.y) * s.viewH / r.h);
    return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
}

void firstWindowSize(int viewW, int viewH, int usableW, int usableH, int marginX, int marginY, int& width,
                     int& height) {
    width = std::max(viewW, 1);
    height = std::max(viewH, 1);
    const int roomW = std::max(usableW - marginX, 1), roomH = std::max(usableH - marginY, 1);
    if (viewW <= 0 || viewH <= 0 || usableW <= 0 || usableH <= 0) return;
    const int unit = std::gcd(viewW, viewH), unitW = viewW / unit, unitH = viewH / unit;
    const int steps = std::min(roomW / unitW, roomH / unitH);
    if (std::max(unitW, unitH) <= kLargestAspectUnit && steps >= 1) {
        width = unitW * steps;
        height = unitH * steps;
        return;
    }
    const double scale = std::min(static_cast<double>(roomW) / viewW, static_cast<double>(roomH) / viewH);
    // The side that sets the scale comes out whole; rounding must not take a pixel off it.
    width = std::max(1, static_cast<int>(std::floor(viewW * scale + 1e-6)));
    height = std::max(1, static_cast<int>(std::floor(viewH * scale + 1e-6)));
}

}  // namespace eng::sdl
