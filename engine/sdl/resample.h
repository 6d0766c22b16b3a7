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

#include <cstdint>

namespace eng::sdl {

// src: sw x sh ARGB8888 pixels, srcPitch bytes a row; dst: dw x dh, tightly packed (dw * 4 a row).
void resampleArgb(const uint32_t* src, int sw, int sh, int srcPitch, uint32_t* dst, int dw, int dh);

// The picture turned by `quarterTurns` clockwise quarter turns (0 to 3): exact, texel for texel.
// dst has sh x sw pixels for odd turns, sw x sh for even ones, tightly packed.
void turnArgb(const uint32_t* src, int sw, int sh, int srcPitch, int quarterTurns, uint32_t* dst);

}  // namespace eng::sdl
