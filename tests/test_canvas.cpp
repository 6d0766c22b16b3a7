// Tests of the SDL backend's drawing (engine/sdl/sdl_canvas.h) against SDL itself, with the game's
// own pictures.
//
// The canvas draws boats in quarter turns from a sampled picture with its own blend, pictures at
// another size from stretched copies, and on the software path only what changed. Each must give the
// very pixels SDL's software renderer gives for the plain calls (RenderCopyF for upright pictures,
// RenderGeometry for the rest, on a surface cleared black), frame after frame: a reference renderer
// here makes those calls and the two frames must be equal byte for byte. And a frame drawn in part
// over the one before must equal the same frame drawn whole, on the off-screen surface and in a window
// whose letterbox maps the view onto more pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/internal/quad.h"
#include "engine/sdl/draw_list.h"
#include "engine/sdl/renderer_choice.h"
#include "engine/sdl/sdl_canvas.h"
#include "engine/sdl/turned_picture.h"
#include "tests/build_paths.h"
#include "tests/test_util.h"

namespace {

using eng::Blend;
using eng::Color4B;
using eng::Vertex;
using eng::sdl::Canvas;
using eng::sdl::PixelRect;

constexpr int kViewW = 320, kViewH = 240;

// The pictures the cases draw, from the game's own art: boats (alpha), the smoke of the fire, a
// panel, a level card, an opaque background stored without alpha and a translucent screen.
const char* const kPictures[] = {"iPad/boat1.png",          "iPad/boat7.png",           "iPad/boat12.png",
                                 "iPad/smoke1.png",         "iPad/lblscore-ipad.png",   "iPad/Level2.png",
                                 "iPad/levelbg-3-ipad.png", "iPad/blackScreen-ipad.png"};
enum Picture { kBoat1, kBoat7, kBoat12, kSmoke, kPanel, kCard, kBackground, kScreen, kPictureCount };

SDL_Surface* loadPicture(int picture) {
    const std::string path = std::string(testing_paths::assets()) + "/" + kPictures[picture];
    SDL_Surface*      s = IMG_Load(path.c_str());
    EXPECT_NE(s, nullptr) << path << ": " << IMG_GetError();
    return s;
}

bool opaque(SDL_Surface* s) {
    if (!s->format->Amask) return true;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    bool         all = true;
    for (int y = 0; y < argb->h && all; ++y)
        for (int x = 0; x < argb->w && all; ++x)
            all = (static_cast<const Uint32*>(argb->pixels)[y * argb->pitch / 4 + x] >> 24) == 0xff;
    SDL_FreeSurface(argb);
    return all;
}

// A sprite as the engine places one: centre (view pixels, y down), size drawn, clockwise turn.
struct Quad {
    int     picture;
    float   cx, cy, w, h, degrees;
    Color4B tint{255, 255, 255, 255};
    Blend   blend = Blend::Alpha;
    bool    fill = false;  // a coloured rectangle (w x h at cx, cy) instead
};

// The corners the engine would hand the backend: the same float arithmetic as a node's transform.
void cornersOf(const Quad& q, int pictureW, int pictureH, Vertex out[4]) {
    const float rad = q.degrees * static_cast<float>(M_PI) / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    const float sx = q.w / static_cast<float>(pictureW), sy = q.h / static_cast<float>(pictureH);
    eng::Affine t;
    t.a = cs * sx;
    t.b = -sn * sx;
    t.c = sn * sy;
    t.d = cs * sy;
    const float ax = 0.5f * static_cast<float>(pictureW), ay = 0.5f * static_cast<float>(pictureH);
    const float px = q.cx, py = static_cast<float>(kViewH) - q.cy;
    t.tx = px - (t.a * ax + t.c * ay);
    t.ty = py - (t.b * ax + t.d * ay);
    eng::corners(t, static_cast<float>(pictureW), static_cast<float>(pictureH), static_cast<float>(kViewH),
                 out);
}

// SDL's software renderer making the plain calls for each quad, on a surface cleared black.
class Reference {
public:
    Reference() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kViewW, kViewH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        for (int p = 0; p < kPictureCount; ++p) {
            SDL_Surface* s = loadPicture(p);
            textures_.push_back(SDL_CreateTextureFromSurface(renderer_, s));
            SDL_SetTextureScaleMode(textures_.back(), SDL_ScaleModeLinear);
            opaque_.push_back(opaque(s));
            sizes_.push_back({s->w, s->h});
            SDL_FreeSurface(s);
        }
    }
    ~Reference() {
        for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    std::pair<int, int> size(int picture) const { return sizes_[picture]; }

    std::vector<uint8_t> draw(const std::vector<Quad>& quads) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        for (const Quad& q : quads) {
            if (q.fill) {
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer_, q.tint.r, q.tint.g, q.tint.b, q.tint.a);
                const SDL_FRect r{q.cx, q.cy, q.w, q.h};
                SDL_RenderFillRectF(renderer_, &r);
                continue;
            }
            SDL_Texture* t = textures_[q.picture];
            const bool   cover = opaque_[q.picture] && q.blend == Blend::Alpha && q.tint.a == 255;
            SDL_SetTextureBlendMode(t, cover                        ? SDL_BLENDMODE_NONE
                                       : q.blend == Blend::Additive ? SDL_BLENDMODE_ADD
                                                                    : SDL_BLENDMODE_BLEND);
            Vertex v[4];
            cornersOf(q, sizes_[q.picture].first, sizes_[q.picture].second, v);
            const bool upright = v[0].y == v[1].y && v[2].y == v[3].y && v[0].x == v[3].x &&
                                 v[1].x == v[2].x && v[1].x > v[0].x && v[3].y > v[0].y;
            if (upright) {
                SDL_SetTextureColorMod(t, q.tint.r, q.tint.g, q.tint.b);
                SDL_SetTextureAlphaMod(t, q.tint.a);
                const SDL_FRect dst{v[0].x, v[0].y, v[1].x - v[0].x, v[3].y - v[0].y};
                SDL_RenderCopyF(renderer_, t, nullptr, &dst);
            } else {
                SDL_Vertex vertices[4];
                for (int i = 0; i < 4; ++i)
                    vertices[i] = SDL_Vertex{
                        {v[i].x, v[i].y}, {q.tint.r, q.tint.g, q.tint.b, q.tint.a}, {v[i].u, v[i].v}};
                static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
                SDL_RenderGeometry(renderer_, t, vertices, 4, kIndices, 6);
            }
        }
        std::vector<uint8_t> rgb(static_cast<size_t>(kViewW) * kViewH * 3);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), kViewW * 3);
        return rgb;
    }

private:
    SDL_Surface*                     surface_ = nullptr;
    SDL_Renderer*                    renderer_ = nullptr;
    std::vector<SDL_Texture*>        textures_;
    std::vector<bool>                opaque_;
    std::vector<std::pair<int, int>> sizes_;
};

// A canvas with the same pictures; draws a list as the engine would.
struct Painted {
    Canvas                           canvas;
    std::vector<eng::TextureId>      ids;
    std::vector<std::pair<int, int>> sizes;

    void addPictures() {
        for (int p = 0; p < kPictureCount; ++p) {
            SDL_Surface* s = loadPicture(p);
            sizes.push_back({s->w, s->h});
            ids.push_back(canvas.addPicture(s));
        }
    }
    void record(const std::vector<Quad>& quads, Color4B clear = {0, 0, 0, 255}) {
        canvas.beginFrame(clear);
        for (const Quad& q : quads) {
            if (q.fill) {
                canvas.fillRect(q.cx, q.cy, q.w, q.h, q.tint);
                continue;
            }
            Vertex v[4];
            cornersOf(q, sizes[q.picture].first, sizes[q.picture].second, v);
            canvas.drawQuad(ids[q.picture], v, q.tint, q.blend);
        }
    }
    std::vector<uint8_t> read() {
        std::vector<uint8_t> rgb;
        int                  w = 0, h = 0;
        EXPECT_TRUE(canvas.readPixels(rgb, w, h));
        return rgb;
    }
};

// Where two frames first differ, for the failure message.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    size_t differing = 0, first = a.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            ++differing;
            first = std::min(first, i);
        }
    if (!differing) return "none";
    const size_t px = first / 3;
    return std::to_string(differing) + " bytes, the first at pixel (" + std::to_string(px % width) + ", " +
           std::to_string(px / width) + ")";
}

class CanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_PNG);
    }
    static void TearDownTestSuite() {
        IMG_Quit();
        SDL_Quit();
    }
};

struct SameAsSdlCase {
    const char*       name;
    std::vector<Quad> quads;
};

// Each way the canvas has of drawing a quad, next to SDL's own; both keep their textures from case to
// case, as a game's frames do (SDL remembers which pictures it ever stretched).
TEST_F(CanvasTest, DrawsWhatSdlsOwnRendererDraws) {
    Reference   ref;
    Painted     p;
    std::string error;
    ASSERT_TRUE(p.canvas.openSurface(kViewW, kViewH, error)) << error;
    p.addPictures();
    const Color4B       faded{255, 255, 255, 140}, reddish{255, 120, 90, 255}, flame{255, 150, 40, 170};
    const SameAsSdlCase cases[] = {
        {"boats upright at fractional places",
         {{kBoat1, 100.3f, 80.7f, 50, 86, 0}, {kBoat7, 200.5f, 150.25f, 50, 90, 0}}},
        {"boats in quarter turns",
         {{kBoat1, 100.3f, 80.7f, 50, 86, 90},
          {kBoat7, 200.6f, 130.1f, 50, 90, 180},
          {kBoat12, 60.2f, 170.9f, 48, 92, 270},
          {kBoat1, 250.8f, 60.4f, 50, 86, -90}}},
        {"turns past the edges",
         {{kBoat1, -10.3f, 80.7f, 50, 86, 90},
          {kBoat7, 310.6f, 230.1f, 50, 90, 180},
          {kBoat12, 160.2f, -20.9f, 48, 92, 270},
          {kBoat1, 150.5f, 250.5f, 50, 86, 90}}},
        {"a boat that turned all the way round", {{kBoat7, 150.25f, 110.75f, 50, 90, 360}}},
        {"boats turning", {{kBoat1, 100, 100, 50, 86, 45}, {kBoat7, 200, 120, 50, 90, 10.5f}}},
        {"tinted and faded turns",
         {{kBoat1, 100.3f, 80.7f, 50, 86, 90, faded}, {kBoat7, 200.6f, 130.1f, 50, 90, 180, reddish}}},
        {"panels at other sizes",
         {{kPanel, 160, 40, 300, 82.5f, 0},
          {kCard, 80.5f, 160.5f, 141, 100, 0},
          {kPanel, 10, 200, 217.3f, 60.1f, 0, faded}}},
        {"a panel across the edge", {{kPanel, 20, 120, 300, 82, 0}, {kCard, 300.5f, 230.5f, 141, 100, 0}}},
        {"fire: smoke added and laid over",
         {{kBackground, 160, 120, 320, 240, 0},
          {kSmoke, 100.4f, 90.6f, 21.3f, 21.3f, 0, flame, Blend::Additive},
          {kSmoke, 110.2f, 80.1f, 40.7f, 40.7f, 0, {60, 50, 45, 90}},
          {kSmoke, 0.5f, 2.5f, 30, 30, 0, flame, Blend::Additive}}},
        {"a stretched background under boats",
         {{kBackground, 160, 120, 320, 240, 0},
          {kBoat1, 100.3f, 80.7f, 50, 86, 90},
          {kScreen, 160, 120, 320, 240, 0},
          {kPanel, 160, 200, 200, 55, 0}}},
        {"a background fading",
         {{kBackground, 160, 120, 320, 240, 0, faded}, {kBoat7, 120.5f, 140.5f, 50, 90, 270}}},
        {"a picture at its own size after it was stretched",
         {{kPanel, 160, 40, 400, 110, 0}, {kSmoke, 40, 40, 32, 32, 0, flame, Blend::Additive}}},
        {"fills",
         {{0, 10, 10, 100, 50, 0, {200, 30, 30, 120}, Blend::Alpha, true},
          {kBoat1, 60.3f, 40.7f, 50, 86, 90},
          {0, 0, 0, 320, 240, 0, {0, 0, 0, 90}, Blend::Alpha, true}}},
    };
    for (const SameAsSdlCase& c : cases) {
        SCOPED_TRACE(c.name);
        p.record(c.quads);
        const auto mine = p.read();
        const auto sdl = ref.draw(c.quads);
        EXPECT_TRUE(mine == sdl) << "differs: " << firstDifference(mine, sdl, kViewW);
    }

    // And random frames of every kind of quad, on the same pictures.
    testing_util::Prng rng(18);
    for (int frame = 0; frame < 150; ++frame) {
        std::vector<Quad> quads;
        if (rng.below(3) != 0) quads.push_back({kBackground, 160, 120, 320, 240, 0});
        const size_t n = 3 + rng.below(10);
        for (size_t i = 0; i < n; ++i) {
            Quad q;
            if (rng.below(12) == 0) {
                q.fill = true;
                q.cx = rng.uniformFloat(-20, 300);
                q.cy = rng.uniformFloat(-20, 220);
                q.w = rng.uniformFloat(0.5f, 200);
                q.h = rng.uniformFloat(0.5f, 200);
                q.tint = {static_cast<uint8_t>(rng.below(256)), static_cast<uint8_t>(rng.below(256)),
                          static_cast<uint8_t>(rng.below(256)), static_cast<uint8_t>(rng.below(256))};
                quads.push_back(q);
                continue;
            }
            q.picture = static_cast<int>(rng.below(kPictureCount - 2));  // not the full-view pictures
            const auto [pw, ph] = ref.size(q.picture);
            static const float kTurns[] = {0, 90, 180, 270, 360, -90, 450};
            q.degrees = rng.below(3) ? kTurns[rng.below(7)] : rng.uniformFloat(-400, 400);
            const float scale = rng.below(2) ? 1.0f : rng.uniformFloat(0.2f, 2.5f);
            q.w = static_cast<float>(pw) * scale;
            q.h = static_cast<float>(ph) * scale;
            q.cx = rng.uniformFloat(-60, 380);
            q.cy = rng.uniformFloat(-60, 300);
            if (rng.below(2)) q.cx = std::floor(q.cx) + 0.5f * static_cast<float>(rng.below(2));
            if (rng.below(3) == 0)
                q.tint = {static_cast<uint8_t>(rng.below(256)), static_cast<uint8_t>(rng.below(256)),
                          static_cast<uint8_t>(rng.below(256)), static_cast<uint8_t>(rng.below(256))};
            q.blend = rng.below(5) == 0 ? Blend::Additive : Blend::Alpha;
            quads.push_back(q);
        }
        p.record(quads);
        const auto mine = p.read();
        const auto sdl = ref.draw(quads);
        ASSERT_TRUE(mine == sdl) << "random frame " << frame
                                 << " differs: " << firstDifference(mine, sdl, kViewW);
    }
}

// A harbour at work: boats sailing their lanes in quarter turns, one turning, smoke rising, a panel
// drawn smaller, a score whose picture changes, a still stretch, a fade to black and back, a new clear.
std::vector<Quad> harbourFrame(int n) {
    std::vector<Quad> q;
    q.push_back({kBackground, 160, 120, 320, 240, 0});
    const float t = static_cast<float>(n);
    if (n < 80 || n >= 90) {  // frames 80 to 89 stand still
        q.push_back({kBoat1, -30 + t * 2.37f, 60.5f, 50, 86, 90});
        q.push_back({kBoat7, 350 - t * 1.9f, 150.25f, 50, 90, 270});
        q.push_back({kBoat12, 100.5f, 260 - t * 2.2f, 48, 92, 0});
        q.push_back({kBoat1, 230.5f, -40 + t * 1.7f, 50, 86, 180});
        q.push_back({kBoat7, 160, 110, 50, 90, std::fmod(t * 9, 360.0f)});
        for (int i = 0; i < 6; ++i) {
            const float age = std::fmod(t * 0.05f + static_cast<float>(i) * 0.17f, 1.0f);
            q.push_back(
                {kSmoke,
                 250 + static_cast<float>(i) * 3,
                 200 - age * 60,
                 20 + age * 30,
                 20 + age * 30,
                 0,
                 {255, static_cast<uint8_t>(170 - 100 * age), 60, static_cast<uint8_t>(170 * (1 - age))},
                 age < 0.4f ? Blend::Additive : Blend::Alpha});
        }
    } else {
        q.push_back({kBoat1, 100.5f, 60.5f, 50, 86, 90});
    }
    q.push_back({kPanel, 80, 215, 150, 41.25f, 0});
    q.push_back({n % 20 < 10 ? kCard : kBoat12, 280, 215, 40, 30, 0});  // the score's picture
    if (n >= 60 && n < 80)
        q.push_back({0,
                     0,
                     0,
                     320,
                     240,
                     0,
                     {0, 0, 0, static_cast<uint8_t>(std::abs(70 - n) * 25)},
                     Blend::Alpha,
                     true});
    return q;
}

// Frames drawn in part over the frame before are the frames drawn whole, on the off-screen surface.
TEST_F(CanvasTest, FramesDrawnInPartAreTheFramesDrawnWhole) {
    Painted     partial, whole;
    std::string error;
    ASSERT_TRUE(partial.canvas.openSurface(kViewW, kViewH, error)) << error;
    ASSERT_TRUE(whole.canvas.openSurface(kViewW, kViewH, error)) << error;
    partial.addPictures();
    whole.addPictures();
    for (int n = 0; n < 120; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const Color4B clear = n < 100 ? Color4B{0, 0, 0, 255} : Color4B{0, 40, 0, 255};
        partial.record(harbourFrame(n), clear);
        partial.canvas.endFrame(true);
        whole.record(harbourFrame(n), clear);
        const auto expected = whole.read();  // read before the frame ends: drawn whole
        whole.canvas.endFrame(true);
        const auto got = partial.read();  // after it: what the partial drawing left
        ASSERT_TRUE(got == expected) << "differs: " << firstDifference(got, expected, kViewW);
    }
    const Canvas::Stats& s = partial.canvas.stats();
    EXPECT_GE(s.partial, 90) << "frames drawn in part";
    EXPECT_GE(s.unchanged, 9) << "still frames cost nothing";

    // One boat sailing over the harbour costs about its box, old and new, in whole tiles (after a
    // frame drawn whole for the clear that changed back).
    partial.record({{kBackground, 160, 120, 320, 240, 0}});
    partial.canvas.endFrame(true);
    const double before = s.partialPixels;
    const long   frames = s.partial;
    for (int n = 0; n < 10; ++n) {
        partial.record({{kBackground, 160, 120, 320, 240, 0},
                        {kBoat1, 60 + static_cast<float>(n) * 2.3f, 100.5f, 50, 86, 90}});
        partial.canvas.endFrame(true);
    }
    ASSERT_EQ(s.partial, frames + 10);
    EXPECT_LT((s.partialPixels - before) / 10, 0.25 * kViewW * kViewH) << "pixels drawn for one boat";
}

// In a window the canvas maps the view into the letterbox of the output's own pixels (SDL's dummy
// video driver has windows with framebuffers): bars black, the picture in the largest rectangle of
// the view's aspect, and frames drawn in part equal to frames drawn whole there too.
TEST_F(CanvasTest, AWindowShowsTheViewAtItsOwnPixelsInPartAsWhole) {
    struct Shape {
        int w, h;
    };
    for (const Shape shape : {Shape{320, 240}, Shape{700, 400}, Shape{641, 900}}) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        SDL_Window* a = SDL_CreateWindow("a", 0, 0, shape.w, shape.h, 0);
        SDL_Window* b = SDL_CreateWindow("b", 0, 0, shape.w, shape.h, 0);
        ASSERT_TRUE(a && b) << SDL_GetError();
        Painted     partial, whole;
        std::string error;
        ASSERT_TRUE(partial.canvas.openWindow(a, kViewW, kViewH, eng::Renderer::Software, error)) << error;
        ASSERT_TRUE(whole.canvas.openWindow(b, kViewW, kViewH, eng::Renderer::Software, error)) << error;
        EXPECT_TRUE(partial.canvas.isSoftware());
        partial.addPictures();
        whole.addPictures();
        const PixelRect box = eng::sdl::letterbox(shape.w, shape.h, kViewW, kViewH);
        EXPECT_NEAR(partial.canvas.outputScale(),
                    std::max(static_cast<float>(box.w) / kViewW, static_cast<float>(box.h) / kViewH), 1e-6);
        for (int n = 0; n < 40; ++n) {
            partial.record(harbourFrame(n * 3));
            partial.canvas.endFrame(true);
            whole.canvas.outputChanged();  // drawn and shown whole every frame
            whole.record(harbourFrame(n * 3));
            whole.canvas.endFrame(true);
            SDL_Surface* pa = SDL_GetWindowSurface(a);
            SDL_Surface* pb = SDL_GetWindowSurface(b);
            ASSERT_EQ(pa->h * pa->pitch, pb->h * pb->pitch);
            ASSERT_EQ(0, memcmp(pa->pixels, pb->pixels, static_cast<size_t>(pa->h) * pa->pitch))
                << "frame " << n;
        }
        // The bars are black; the picture reaches the letterbox's edges and not beyond.
        SDL_Surface* s = SDL_GetWindowSurface(a);
        auto         at = [&](int x, int y) {
            Uint8 r = 0, g = 0, bl = 0;
            SDL_GetRGB(static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x], s->format, &r, &g, &bl);
            return r + g + bl;
        };
        if (box.x > 0) {
            EXPECT_EQ(at(box.x - 1, box.y + box.h / 2), 0) << "left bar";
            EXPECT_GT(at(box.x, box.y + box.h / 2) + at(box.x + 1, box.y + box.h / 2), 0)
                << "picture's left edge";
        }
        if (box.y > 0) {
            EXPECT_EQ(at(box.x + box.w / 2, box.y - 1), 0) << "top bar";
            EXPECT_EQ(at(box.x + box.w / 2, box.y + box.h), 0) << "bottom bar";
        }
        EXPECT_GT(partial.canvas.stats().partial, 20);
        // What readPixels gives is the view's size, whatever the window's.
        std::vector<uint8_t> rgb;
        int                  w = 0, h = 0;
        ASSERT_TRUE(partial.canvas.readPixels(rgb, w, h));
        EXPECT_EQ(w, kViewW);
        EXPECT_EQ(h, kViewH);
        partial.canvas.close();
        whole.canvas.close();
        SDL_DestroyWindow(a);
        SDL_DestroyWindow(b);
    }
}

// A window resized lets go of the copies it made at the old scale: afterwards it keeps what a window
// opened at the new size keeps for the same frames.
TEST_F(CanvasTest, AResizedWindowKeepsOnlyTheCopiesOfItsNewScale) {
    const auto kept = [](const std::vector<std::pair<int, int>>& sizes, size_t& before) {
        SDL_Window* window = SDL_CreateWindow("w", 0, 0, sizes[0].first, sizes[0].second, 0);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        Painted     p;
        std::string error;
        EXPECT_TRUE(p.canvas.openWindow(window, kViewW, kViewH, eng::Renderer::Software, error)) << error;
        p.addPictures();
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (i > 0) {
                before = p.canvas.keptCopies();
                SDL_SetWindowSize(window, sizes[i].first, sizes[i].second);
                p.canvas.outputChanged();
            }
            for (int n = 0; n < 6; ++n) {
                p.record(harbourFrame(n * 5));
                p.canvas.endFrame(true);
            }
        }
        const size_t copies = p.canvas.keptCopies();
        p.canvas.close();
        SDL_DestroyWindow(window);
        return copies;
    };
    size_t       atFirst = 0, unused = 0;
    const size_t resized = kept({{700, 400}, {641, 900}}, atFirst);
    const size_t fresh = kept({{641, 900}}, unused);
    EXPECT_GT(atFirst, 0u) << "the frames make copies at 700x400";
    EXPECT_GT(fresh, 0u);
    EXPECT_EQ(resized, fresh) << "copies at 700x400 left behind after the resize";
}

// A window whose copies are made from the decoded pictures (the page's) draws, frame for frame,
// what one reading its textures back draws, and reads nothing back; the decoded pixels too are let
// go two seconds after the last copy made from them.
TEST_F(CanvasTest, CopiesFromDecodedPicturesAreTheCopiesFromReadBackTextures) {
    SDL_Window* a = SDL_CreateWindow("a", 0, 0, 700, 400, 0);
    SDL_Window* b = SDL_CreateWindow("b", 0, 0, 700, 400, 0);
    ASSERT_TRUE(a && b) << SDL_GetError();
    Painted     decoded, readBack;
    std::string error;
    decoded.canvas.copiesFromDecoded(true);
    ASSERT_TRUE(decoded.canvas.openWindow(a, kViewW, kViewH, eng::Renderer::Software, error)) << error;
    ASSERT_TRUE(readBack.canvas.openWindow(b, kViewW, kViewH, eng::Renderer::Software, error)) << error;
    decoded.addPictures();
    readBack.addPictures();
    decoded.canvas.uploadPictures();
    EXPECT_EQ(decoded.canvas.picturesReadBack(), static_cast<size_t>(kPictureCount))
        << "pictures uploaded before their first frame, their decoded pixels kept for copies";
    for (int n = 0; n < 40; ++n) {
        for (Painted* p : {&decoded, &readBack}) {
            p->record(harbourFrame(n * 3));
            p->canvas.endFrame(true);
        }
        SDL_Surface* pa = SDL_GetWindowSurface(a);
        SDL_Surface* pb = SDL_GetWindowSurface(b);
        ASSERT_EQ(pa->h * pa->pitch, pb->h * pb->pitch);
        ASSERT_EQ(0, memcmp(pa->pixels, pb->pixels, static_cast<size_t>(pa->h) * pa->pitch)) << "frame " << n;
    }
    EXPECT_GT(decoded.canvas.keptCopies(), 0u) << "the frames make copies at 700x400";
    EXPECT_GT(readBack.canvas.stats().readBacks, 0);
    EXPECT_EQ(decoded.canvas.stats().readBacks, 0) << "textures read back";
    for (int n = 0; n < 130; ++n) {
        decoded.record(harbourFrame(117));
        decoded.canvas.endFrame(true);
    }
    EXPECT_EQ(decoded.canvas.picturesReadBack(), 0u) << "decoded pixels kept two seconds without a copy";
    // Closed while it holds them, the canvas frees them (the sanitizer build's leak check sees it).
    decoded.record(harbourFrame(3));
    decoded.canvas.endFrame(true);
    decoded.addPictures();
    decoded.canvas.uploadPictures();
    EXPECT_GT(decoded.canvas.picturesReadBack(), 0u);
    decoded.canvas.close();
    readBack.canvas.close();
    SDL_DestroyWindow(a);
    SDL_DestroyWindow(b);
}

// The pixels a window reads back from a picture to make its copies are let go once no copy has been
// made for two seconds, and read again for the next: the copies made then are the ones a window
// opened afresh makes.
TEST_F(CanvasTest, PicturesReadBackForCopiesAreLetGoAndReadAgain) {
    SDL_Window* a = SDL_CreateWindow("a", 0, 0, 700, 400, 0);
    SDL_Window* b = SDL_CreateWindow("b", 0, 0, 641, 900, 0);
    ASSERT_TRUE(a && b) << SDL_GetError();
    Painted     played, fresh;
    std::string error;
    ASSERT_TRUE(played.canvas.openWindow(a, kViewW, kViewH, eng::Renderer::Software, error)) << error;
    ASSERT_TRUE(fresh.canvas.openWindow(b, kViewW, kViewH, eng::Renderer::Software, error)) << error;
    played.addPictures();
    fresh.addPictures();
    const auto frame = harbourFrame(30);
    for (int n = 0; n < 3; ++n) {
        played.record(frame);
        played.canvas.endFrame(true);
    }
    EXPECT_GT(played.canvas.picturesReadBack(), 0u) << "copies were made from read-back pixels";
    for (int n = 0; n < 130; ++n) {
        played.record(frame);
        played.canvas.endFrame(true);
    }
    EXPECT_EQ(played.canvas.picturesReadBack(), 0u) << "two seconds without a copy made";
    SDL_SetWindowSize(a, 641, 900);
    played.canvas.outputChanged();
    for (int n = 0; n < 3; ++n) {
        played.record(frame);
        played.canvas.endFrame(true);
        fresh.record(frame);
        fresh.canvas.endFrame(true);
    }
    SDL_Surface* pa = SDL_GetWindowSurface(a);
    SDL_Surface* pb = SDL_GetWindowSurface(b);
    ASSERT_EQ(pa->h * pa->pitch, pb->h * pb->pitch);
    EXPECT_EQ(0, memcmp(pa->pixels, pb->pixels, static_cast<size_t>(pa->h) * pa->pitch));
    played.canvas.close();
    fresh.canvas.close();
    SDL_DestroyWindow(a);
    SDL_DestroyWindow(b);
}

}  // namespace
