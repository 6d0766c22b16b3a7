// Pictures made to another size once, for a window (see resample.h).
#include "engine/sdl/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace eng::sdl {

namespace {

// Keys' cubic convolution with a = -0.75, the "sharper bicubic": it passes through the samples,
// and a reduction by 0.9375 keeps as much edge as the picture drawn at that size (Catmull-Rom's
// a = -0.5 keeps 95%), with no visible ringing.
double cubic(double x) {
    constexpr double a = -0.75;
    x = std::fabs(x);
    if (x < 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
    if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
    return 0;
}

}  // namespace

// For each output position along one axis, the input positions under it and their weights (summing
// to 1): the cubic centred on the output pixel's centre, widened by the reduction when reducing.
Resampling::Taps Resampling::taps(int in, int out) {
    Taps         t;
    const double scale = static_cast<double>(in) / out;  // input pixels per output pixel
    const double width = std::max(1.0, scale);           // the kernel's stretch
    for (int o = 0; o < out; ++o) {
        const double        centre = (o + 0.5) * scale - 0.5;
        const int           a = std::max(0, static_cast<int>(std::floor(centre - 2 * width)) + 1);
        const int           b = std::min(in - 1, static_cast<int>(std::ceil(centre + 2 * width)) - 1);
        double              sum = 0;
        std::vector<double> w;
        for (int i = a; i <= b; ++i) {
            w.push_back(cubic((i - centre) / width));
            sum += w.back();
        }
        t.offset.push_back(t.weight.size());
        t.first.push_back(static_cast<size_t>(a));
        t.count.push_back(w.size());
        for (double v : w) t.weight.push_back(static_cast<float>(sum != 0 ? v / sum : 0));
    }
    return t;
}

Resampling::Resampling(const uint32_t* src, int sw, int sh, int srcPitch, uint32_t* dst, int dw, int dh)
    : src_(src), dst_(dst) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;  // nothing to make: done at once
    w_ = static_cast<size_t>(sw), h_ = static_cast<size_t>(sh), ow_ = static_cast<size_t>(dw),
    oh_ = static_cast<size_t>(dh), pitch_ = static_cast<size_t>(srcPitch);
    tx_ = taps(sw, dw);
    ty_ = taps(sh, dh);
    row_.resize(w_ * 4);
    across_.assign(ow_ * h_ * 4, 0.0f);
}

bool Resampling::advance(size_t& rowPixels) {
    for (bool first = true; next_ < h_ + oh_ && (first || rowPixels > 0); first = false, ++next_) {
        if (next_ < h_)
            across(next_);
        else
            down(next_ - h_);
        rowPixels -= std::min(rowPixels, ow_);
    }
    return next_ >= h_ + oh_;
}

// Premultiplied, as floats (r, g, b, a for each pixel), then across to the output's width.
void Resampling::across(size_t y) {
    const auto* in = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src_) + y * pitch_);
    float*      p = row_.data();
    for (size_t x = 0; x < w_; ++x, p += 4) {
        const uint32_t s = in[x];
        const float    a = static_cast<float>(s >> 24) / 255.0f;
        p[0] = static_cast<float>((s >> 16) & 0xff) * a;
        p[1] = static_cast<float>((s >> 8) & 0xff) * a;
        p[2] = static_cast<float>(s & 0xff) * a;
        p[3] = a;
    }
    float* out = across_.data() + y * ow_ * 4;
    for (size_t x = 0; x < ow_; ++x, out += 4) {
        const float* wt = tx_.weight.data() + tx_.offset[x];
        const float* q = row_.data() + tx_.first[x] * 4;
        for (size_t k = 0; k < tx_.count[x]; ++k, q += 4)
            for (size_t c = 0; c < 4; ++c) out[c] += wt[k] * q[c];
    }
}

void Resampling::down(size_t y) {
    const float* wt = ty_.weight.data() + ty_.offset[y];
    uint32_t*    out = dst_ + y * ow_;
    for (size_t x = 0; x < ow_; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < ty_.count[y]; ++k) {
            const float* p = across_.data() + ((ty_.first[y] + k) * ow_ + x) * 4;
            for (size_t c = 0; c < 4; ++c) acc[c] += wt[k] * p[c];
        }
        const float a = std::clamp(acc[3], 0.0f, 1.0f), unpremultiply = a > 0 ? 1 / a : 0;
        // Rounded by adding a half, which is exact for the values here (all within 0..255) and
        // far cheaper than lround in this loop.
        auto channel = [&](float v) {
            // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative
            return static_cast<uint32_t>(std::clamp(v * unpremultiply, 0.0f, 255.0f) + 0.5f);
        };
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative
        const uint32_t alpha = static_cast<uint32_t>(a * 255.0f + 0.5f);
        out[x] = alpha << 24 | channel(acc[0]) << 16 | channel(acc[1]) << 8 | channel(acc[2]);
    }
}

void resampleArgb(const uint32_t* src, int sw, int sh, int srcPitch, uint32_t* dst, int dw, int dh) {
    Resampling r(src, sw, sh, srcPitch, dst, dw, dh);
    size_t     all = SIZE_MAX;
    r.advance(all);
}

void turnArgb(const uint32_t* src, int sw, int sh, int srcPitch, int quarterTurns, uint32_t* dst) {
    const int    turn = ((quarterTurns % 4) + 4) % 4;
    const size_t w = static_cast<size_t>(sw), h = static_cast<size_t>(sh), ow = turn % 2 ? h : w;
    for (size_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) +
                                                            static_cast<std::ptrdiff_t>(y) * srcPitch);
        for (size_t x = 0; x < w; ++x) {
            size_t dx = x, dy = y;  // where texel (x, y) lands, turned clockwise
            if (turn == 1) dx = h - 1 - y, dy = x;
            if (turn == 2) dx = w - 1 - x, dy = h - 1 - y;
            if (turn == 3) dx = y, dy = w - 1 - x;
            dst[dy * ow + dx] = row[x];
        }
    }
}

}  // namespace eng::sdl
