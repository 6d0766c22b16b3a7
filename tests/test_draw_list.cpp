// Tests of the drawing arithmetic that needs no SDL: what changed between two frames' lists
// (engine/sdl/draw_list.h), which quads are quarter turns SDL draws as triangles
// (engine/sdl/turned_picture.h), a window's pictures made to another size and turned
// (engine/sdl/resample.h), and which OpenGL is a software one (engine/sdl/renderer_choice.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sdl/draw_list.h"
#include "engine/sdl/renderer_choice.h"
#include "engine/sdl/resample.h"
#include "engine/sdl/turned_picture.h"

namespace {

using eng::Vertex;
using eng::sdl::DrawCmd;
using eng::sdl::PixelRect;
using eng::sdl::ViewToOutput;

// Corners run clockwise from the top left, with y downwards, and the texture coordinates span the
// whole picture. The kind and the tint keep DrawCmd's defaults, so two calls with the same
// arguments give equal commands.
DrawCmd quad(eng::TextureId id, float x, float y, float w, float h) {
    DrawCmd c;
    c.id = id;
    c.v[0] = {x, y, 0, 0};
    c.v[1] = {x + w, y, 1, 0};
    c.v[2] = {x + w, y + h, 1, 1};
    c.v[3] = {x, y + h, 0, 1};
    return c;
}

// Right and bottom edges are exclusive: a rectangle at x 300 that is 40 wide holds pixel 339 but
// not 340.
bool covered(const std::vector<PixelRect>& rects, int x, int y) {
    for (const PixelRect& r : rects)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    return false;
}

bool overlapping(const std::vector<PixelRect>& rects) {
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (!isEmpty(eng::sdl::intersect(rects[i], rects[j]))) return true;
    return false;
}

const PixelRect kArea{0, 0, 640, 480};

// The harbour: the background, four boats and two panels.
std::vector<DrawCmd> harbour() {
    // The order is the drawing order, and the damage cases change commands by index: 1 to 4 are
    // the boats, 5 and 6 the panels. Texture 2 is used by two boats, so a texture id alone does
    // not identify a command.
    return {quad(1, 0, 0, 640, 480),       quad(2, 100.5f, 50.25f, 40, 80), quad(3, 300, 200, 40, 80),
            quad(4, 500.75f, 300, 80, 40), quad(2, 20, 400, 40, 80),        quad(5, 10, 420, 200, 55),
            quad(6, 450, 430, 180, 45)};
}

// When nothing or all is set, the loop checks only the rectangles and goes on to the next case
// before it reads the pixel lists.
struct DamageCase {
    const char*                      name;
    std::vector<DrawCmd>             before, after;
    std::vector<std::pair<int, int>> damaged, untouched;  // pixels that must be in, and out of, the damage
    bool                             nothing = false, all = false;
};

TEST(Damage, CoversWhatChangedAndNothingFarFromIt) {
    std::vector<DrawCmd> moved = harbour();
    // The boat moves 3.5 pixels, so both places must be redrawn: pixel (300, 200) lies only in the
    // old one, (342, 279) only in the new one, which ends at x 343.5.
    moved[2] = quad(3, 303.5f, 200, 40, 80);
    std::vector<DrawCmd> added = harbour();
    // The insertion shifts the later commands by one index. The untouched pixels (100, 450) and
    // (500, 440) lie in the two panels, so comparing the lists index by index would fail here.
    added.insert(added.begin() + 4, quad(7, 200, 100, 30, 30));  // a new boat under the panels
    std::vector<DrawCmd> removed = harbour();
    removed.erase(removed.begin() + 1);
    std::vector<DrawCmd> stacked = harbour(), swapped = harbour();  // two overlapping notes, in turn
    // The notes cover y 200 to 245 and y 210 to 255. Pixel (200, 220) is in both and (270, 250)
    // only in the second. The swapped list holds equal commands, so order alone has to count as a
    // change.
    stacked.push_back(quad(10, 100, 200, 180, 45));
    stacked.push_back(quad(11, 150, 210, 180, 45));
    swapped.push_back(stacked.back());
    swapped.push_back(stacked[stacked.size() - 2]);
    std::vector<DrawCmd> tinted = harbour();
    // Only the alpha differs; place and texture stay equal, so the comparison has to include the
    // tint.
    tinted[6].tint = {255, 255, 255, 128};
    std::vector<DrawCmd> outside = harbour();
    // The boat starts at x 700, past the 640 pixels of the area, so a differing command must still
    // give no rectangle.
    outside.push_back(quad(8, 700, 100, 40, 80));
    std::vector<DrawCmd> retextured = harbour();
    retextured[3].id = 9;  // a crashed boat's new picture
    std::vector<DrawCmd> faded = harbour();
    DrawCmd              fade;
    // A Fill takes its corner from v[0] and its width and height from v[1]; the other two vertices
    // and the texture id are left alone.
    fade.kind = DrawCmd::Fill;
    fade.tint = {0, 0, 0, 100};
    fade.v[0] = {0, 0, 0, 0};
    fade.v[1] = {640, 480, 0, 0};
    faded.push_back(fade);

    const DamageCase cases[] = {
        {"the same frame", harbour(), harbour(), {}, {{320, 240}}, true},
        {"a boat moved",
         harbour(),
         moved,
         {{300, 200}, {342, 279}, {320, 240}},
         {{100, 50}, {600, 300}, {20, 460}}},
        {"a boat added under the panels",
         harbour(),
         added,
         {{200, 100}, {229, 129}},
         {{300, 200}, {100, 450}, {500, 440}}},
        {"a boat gone", harbour(), removed, {{100, 50}, {139, 129}}, {{300, 200}, {500, 310}}},
        {"overlapping notes swapped", stacked, swapped, {{200, 220}, {270, 250}}, {{500, 310}, {100, 50}}},
        {"a panel faded", harbour(), tinted, {{500, 450}}, {{300, 200}, {100, 450}}},
        {"a boat beyond the edge", harbour(), outside, {}, {{320, 240}}, true},
        {"a boat's new picture", harbour(), retextured, {{540, 320}}, {{300, 200}}},
        {"a fade over everything", harbour(), faded, {}, {}, false, true},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PixelRect> rects;
        // The default mapping leaves view coordinates as they are, so the pixels in the table can
        // be read straight off the quads.
        eng::sdl::damage(c.before, c.after, ViewToOutput{}, kArea, 32, rects);
        if (c.nothing) {
            EXPECT_TRUE(rects.empty());
            continue;
        }
        if (c.all) {
            // This has to be an ASSERT: an EXPECT would carry on and read rects[0] from a vector
            // that may be empty.
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(rects[0].w, kArea.w);
            EXPECT_EQ(rects[0].h, kArea.h);
            continue;
        }
        EXPECT_FALSE(overlapping(rects)) << "each damaged pixel is drawn once";
        for (auto [x, y] : c.damaged) EXPECT_TRUE(covered(rects, x, y)) << x << "," << y << " must be drawn";
        for (auto [x, y] : c.untouched)
            EXPECT_FALSE(covered(rects, x, y)) << x << "," << y << " need not be drawn";
        for (const PixelRect& r : rects) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, kArea.w);
            EXPECT_LE(r.y + r.h, kArea.h);
        }
    }
}

// The reach holds every pixel SDL can touch however it rounds (it truncates), through the view's
// mapping onto the output.
TEST(Damage, ReachHoldsThePixelsOfAQuadWhereverItLands) {
    const ViewToOutput t{1.875f, 1.875f, 320, 0};
    // With scale 1.875 and offset 320 the quad spans x 300.125 to 375.6875. The reach must then
    // start at 299 or before and end at 376 or after, at least 77 wide, while the last width check
    // allows 79.
    const DrawCmd      c = quad(1, -10.6f, 99.9f, 40.3f, 80.05f);
    const PixelRect    r = eng::sdl::reach(c, t);
    // The far edges repeat the float sums that quad() makes, so both sides of the comparisons
    // round alike.
    const float        x0 = t.x(-10.6f), x1 = t.x(-10.6f + 40.3f), y0 = t.y(99.9f), y1 = t.y(99.9f + 80.05f);
    EXPECT_LE(r.x, static_cast<int>(x0) - 1);
    EXPECT_GE(r.x + r.w, static_cast<int>(x1) + 1);
    EXPECT_LE(r.y, static_cast<int>(y0) - 1);
    EXPECT_GE(r.y + r.h, static_cast<int>(y1) + 1);
    EXPECT_LE(r.w, static_cast<int>(x1 - x0) + 4) << "and not much more";
    DrawCmd thin;
    thin.kind = DrawCmd::Fill;
    thin.v[0] = {10, 10, 0, 0};
    thin.v[1] = {0.2f, 0.2f, 0, 0};  // SDL fills at least one pixel
    // A width of 0.2 would truncate to nothing; the reach must still hold the one filled pixel and
    // a margin.
    EXPECT_GE(eng::sdl::reach(thin, ViewToOutput{}).w, 2);
}

Vertex at(float x, float y, float u, float v) { return {x, y, u, v}; }

TEST(TurnedPicture, QuarterTurnsAreBoxesAndSdlDrawsThemAsTriangles) {
    // The turn counts clockwise quarter turns and is compared only when box is true. The triangles
    // answer is independent of it: an exact half turn is a box drawn without triangles, while the
    // same turn with noise needs them.
    struct Case {
        const char* name;
        Vertex      v[4];
        bool        box;
        int         turn;
        bool        triangles;
    };
    // Near 90 neighbouring floats are about 7.6e-6 apart, so this is just large enough to change a
    // corner there, yet far too small to move it to another pixel.
    const float e = 1e-5f;  // the noise of cos and sin at quarter turns
    // Corners are matched by the pixel they truncate to, not by distance: 90.99 and 91.01 fall in
    // columns 90 and 91, so that edge is no longer straight. A box also needs the whole picture,
    // which is why the upright quad ending at u 0.5 is refused.
    const Case  cases[] = {
         {"upright",
          {at(10, 20, 0, 0), at(50, 20, 1, 0), at(50, 100, 1, 1), at(10, 100, 0, 1)},
          true,
          0,
          false},
         {"a quarter turn",
          {at(90.4f, 20.2f, 0, 0), at(90.4f, 60.2f, 1, 0), at(10.4f, 60.2f, 1, 1), at(10.4f, 20.2f, 0, 1)},
          true,
          1,
          true},
         {"a quarter turn with float noise",
          {at(90.4f + e, 20.2f, 0, 0), at(90.4f, 60.2f + e, 1, 0), at(10.4f, 60.2f, 1, 1),
           at(10.4f - e, 20.2f, 0, 1)},
          true,
          1,
          true},
         {"a half turn, exactly square",
          {at(50, 100, 0, 0), at(10, 100, 1, 0), at(10, 20, 1, 1), at(50, 20, 0, 1)},
          true,
          2,
          false},
         {"a half turn with noise",
          {at(50, 100 + e, 0, 0), at(10, 100, 1, 0), at(10 + e, 20, 1, 1), at(50, 20, 0, 1)},
          true,
          2,
          true},
         {"three quarters",
          {at(10, 60, 0, 0), at(10, 20, 1, 0), at(90, 20, 1, 1), at(90, 60, 0, 1)},
          true,
          3,
          true},
         {"a corner rounding to another pixel",
          {at(90.99f, 20, 0, 0), at(91.01f, 60, 1, 0), at(11, 60, 1, 1), at(11, 20, 0, 1)},
          false,
          0,
          true},
         {"forty-five degrees",
          {at(50, 10, 0, 0), at(90, 50, 1, 0), at(50, 90, 1, 1), at(10, 50, 0, 1)},
          false,
          0,
          true},
         {"part of a picture",
          {at(10, 20, 0, 0), at(50, 20, 0.5f, 0), at(50, 100, 0.5f, 1), at(10, 100, 0, 1)},
          false,
          0,
          false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelRect box;
        // No valid turn is -1, so a box reported without its turn being set fails the check below.
        int       turn = -1;
        EXPECT_EQ(eng::sdl::quarterTurnBox(c.v, box, turn), c.box);
        if (c.box) {
            EXPECT_EQ(turn, c.turn);
        }
        EXPECT_EQ(eng::sdl::drawnAsTriangles(c.v), c.triangles);
    }
}

TEST(Resample, KeepsSizeTurnsAndEdgesWithoutFringes) {
    // A 6x4 picture of distinct texels: the same size gives the same texels, four quarter turns
    // give it back, one gives the transposed layout.
    std::vector<uint32_t> picture(24);
    // Red rises from 0 to 230 while green falls from 240 to 10, so no channel leaves its byte, and
    // the index in blue makes each texel unique.
    for (uint32_t i = 0; i < 24; ++i) picture[i] = 0xff000000u | (i * 10) << 16 | (240 - i * 10) << 8 | i;
    std::vector<uint32_t> same(24);
    eng::sdl::resampleArgb(picture.data(), 6, 4, 6 * 4, same.data(), 6, 4);
    EXPECT_EQ(same, picture);
    std::vector<uint32_t> turned = picture, next(24);
    for (int i = 0; i < 4; ++i) {
        const bool odd = i % 2;
        // Each turn swaps width and height, so the source is 6x4 on even passes and 4x6 on odd
        // ones, and its row length in bytes follows the width.
        eng::sdl::turnArgb(turned.data(), odd ? 4 : 6, odd ? 6 : 4, (odd ? 4 : 6) * 4, 1, next.data());
        if (i == 0) {
            // The turned picture is 4 wide, so its first row is next[0] to next[3]; picture[18]
            // begins the last of the source's four rows.
            EXPECT_EQ(next[0], picture[3 * 6])
                << "a quarter turn clockwise: the bottom-left texel goes top-left";
            EXPECT_EQ(next[3], picture[0]) << "and the top-left one top-right";
        }
        turned.swap(next);
    }
    EXPECT_EQ(turned, picture);

    // Transparent red beside opaque white, made smaller: no pixel the reduction touches turns pink,
    // and a flat colour stays flat.
    const int             w = 64, h = 8;
    // Going from 64 to 60 columns is not a whole ratio, so output pixels can straddle the border
    // at column 32.
    std::vector<uint32_t> edge(static_cast<size_t>(w) * h), out(60 * 7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) edge[static_cast<size_t>(y) * w + x] = x < 32 ? 0x00ff0000u : 0xffffffffu;
    eng::sdl::resampleArgb(edge.data(), w, h, w * 4, out.data(), 60, 7);
    for (uint32_t p : out) {
        // The colour of a fully transparent pixel cannot be seen, so it is not checked.
        if ((p >> 24) == 0) continue;
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        // White has equal channels, so leaked red shows as r above g and b. A plain average of the
        // two texels, ignoring alpha, would give r 255 and g 127; the 2 only allows for rounding.
        EXPECT_LE(r - g, 2) << std::hex << p;
        EXPECT_LE(r - b, 2) << std::hex << p;
    }
    EXPECT_EQ(out[59], 0xffffffffu);
    // The expected value is 0 and not 0x00ff0000: the hidden red is dropped where nothing is
    // visible.
    EXPECT_EQ(out[0], 0u);
}

// A copy made a slice at a time (a window spreads a large one over frames) is the copy made at
// once, texel for texel, whatever the slices, reduced or enlarged; it says it is done only then.
TEST(Resample, InSlicesIsTheSameAsAtOnce) {
    // Both sizes are prime, so they share no factor with either output size and the rows and
    // columns of source and copy do not fall into step.
    const int             sw = 97, sh = 61;
    std::vector<uint32_t> picture(static_cast<size_t>(sw) * sh);
    uint32_t              seed = 12345;
    // The unsigned arithmetic wraps by definition and the seed is fixed, so the noise, alpha
    // included, is the same on each run.
    for (uint32_t& p : picture) p = seed = seed * 1664525u + 1013904223u;
    struct Size {
        int w, h;
    };
    for (const Size out : {Size{70, 45}, Size{130, 90}}) {
        SCOPED_TRACE(std::to_string(out.w) + "x" + std::to_string(out.h));
        const size_t          n = static_cast<size_t>(out.w) * static_cast<size_t>(out.h);
        std::vector<uint32_t> once(n);
        eng::sdl::resampleArgb(picture.data(), sw, sh, sw * 4, once.data(), out.w, out.h);
        for (const size_t slice : {size_t{0}, size_t{1}, size_t{500}, size_t{1} << 40}) {
            SCOPED_TRACE("slices of " + std::to_string(slice));
            std::vector<uint32_t> sliced(n, 0);
            eng::sdl::Resampling  r(picture.data(), sw, sh, sw * 4, sliced.data(), out.w, out.h);
            // Starts at 1 because the call that returns true ends the loop without being counted
            // in its body.
            int                   calls = 1;
            size_t                left = slice;
            // advance() lowers left by the work it does, and false means the slice ran out first.
            // A slice of 0 must still move on by a row, or this loop would not end.
            while (!r.advance(left)) {
                EXPECT_EQ(left, 0u) << "a slice not used up";
                left = slice;
                ++calls;
            }
            if (slice <= 1) {
                // The work is counted over source rows and then output rows: 61 + 45 = 106 calls
                // for the 70x45 copy and 61 + 90 = 151 for 130x90.
                EXPECT_EQ(calls, sh + out.h) << "one row a call";
            }
            // For 70x45 the limit is 3150 * 4 = 12600, so of the slices tried only the largest
            // must finish in one call.
            if (slice > n * 4) {
                EXPECT_EQ(calls, 1);
            }
            EXPECT_EQ(sliced, once);
        }
    }
}

TEST(RendererChoice, SoftwareOpenGlByItsRendererName) {
    struct Case {
        const char* name;
        bool        software;
    };
    // Matching ignores case, as the upper-case entry shows. Finding LLVM in the name is not
    // enough, because a hardware driver can name it as its compiler; llvmpipe has to match as a
    // whole.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"WebKit WebGL", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::sdl::isSoftwareOpenGl(c.name), c.software) << c.name;
}

}  // namespace
