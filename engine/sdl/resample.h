// Pictures made to another size once, for a window: a sharp bicubic (Keys' cubic convolution,
// widened by the reduction when reducing), in premultiplied alpha so transparent edges do not darken.
//
// A window shows the 2x or 3x pictures a little smaller than drawn (a 2560x1440 screen at 1.875x).
// A bilinear stretch (or an average of the covered area, much the same so near to 1) blends two
// texels where an output pixel falls between them, which blurs the picture as much as a half-pixel
// shift would; the cubic keeps edges as sharp as a picture drawn at that size. Made once per picture
// and size (the software canvas keeps the copy), so it may cost tens of milliseconds for a
// full-screen background. Plain arithmetic on ARGB8888 rows, tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::sdl {

// src: sw x sh ARGB8888 pixels, srcPitch bytes a row; dst: dw x dh, tightly packed (dw * 4 a row).
void resampleArgb(const uint32_t* src, int sw, int sh, int srcPitch, uint32_t* dst, int dw, int dh);

// The same resampling made a slice at a time, so that a window can spread a large picture's copy
// over several frames instead of stalling one (a phone's background: a tenth of a second). src and
// dst must outlive it; dst is whole, and the same as resampleArgb's, once advance says so.
class Resampling {
public:
    Resampling(const uint32_t* src, int sw, int sh, int srcPitch, uint32_t* dst, int dw, int dh);
    // Works on, whole rows at a time (at least one), while `rowPixels` (rows times the output's
    // width) lasts, and takes what it used from it; true once dst is complete.
    bool advance(size_t& rowPixels);

private:
    struct Taps {
        std::vector<size_t> first, count, offset;
        std::vector<float>  weight;  // count[i] weights from offset[i]
    };
    static Taps taps(int in, int out);
    void        across(size_t y);  // input row y, premultiplied, to the output's width
    void        down(size_t y);    // output row y from the rows across

    const uint32_t*    src_;
    uint32_t*          dst_;
    size_t             w_ = 0, h_ = 0, ow_ = 0, oh_ = 0, pitch_ = 0;
    Taps               tx_, ty_;
    std::vector<float> row_, across_;  // one input row premultiplied; every input row across
    size_t             next_ = 0;      // rows done: the input rows across, then the output rows
};

// The picture turned by `quarterTurns` clockwise quarter turns (0 to 3): exact, texel for texel.
// dst has sh x sw pixels for odd turns, sw x sh for even ones, tightly packed.
void turnArgb(const uint32_t* src, int sw, int sh, int srcPitch, int quarterTurns, uint32_t* dst);

}  // namespace eng::sdl
