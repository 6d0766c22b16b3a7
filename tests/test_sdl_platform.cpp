// Tests of the SDL2 backend on the off-screen surface: real pixels, real files, real decoders.
//
// Pictures for drawing are written with the backend's own savePng, so saving and loading are checked
// on the way. The event mapping is fed hand-made SDL events, since headless has no window to click.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/internal/platform.h"
#include "engine/sdl/sdl_input.h"
#include "engine/sdl/sdl_platform.h"
#include "tests/build_paths.h"
#include "tests/enum_names.h"
#include "tests/held_sdl_clock.h"

namespace fs = std::filesystem;

namespace {

// Channels are int rather than uint8_t, so differences can go below zero in near() and -1 can mark
// a sample that lies off the view.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

// GoogleTest messages stream an Rgb through this, so a failing check prints a triple such as
// (255,0,0).
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Compares channel by channel, not by overall distance: with a tolerance of 8, (247,8,0) still
// counts as red, while (246,0,0) does not. A tolerance of 0 asks for exact equality.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kWhite{255, 255, 255};

// The quadrant picture: each corner of the texture its own colour, in TL, TR, BR, BL order.
const std::array<Rgb, 4> kQuadrants{kRed, kGreen, kBlue, kYellow};

// Reads from tightly packed RGB rows with the top row first. The width must be that of the buffer,
// not of the view: a 40 wide target needs 40 here. In a 96 wide frame, (10,8) starts at byte
// (8*96+10)*3 = 2334. There is no bounds check, and a negative coordinate would turn into a huge
// index, so callers must test the range first.
Rgb pixel(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// Calls the function once per pixel, row by row from the top, which gives the same layout that
// pixel() reads and the savers take. The result has width*height*3 bytes, so a zero size gives an
// empty vector.
std::vector<uint8_t> picture(int width, int height, const std::function<Rgb(int, int)>& colour) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            // The casts are required, since int to uint8_t is a narrowing that a braced list
            // rejects. They also wrap silently, so the colour function has to stay within 0..255.
            rgb.insert(rgb.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
        }
    return rgb;
}

std::vector<uint8_t> quadrantPicture(int width, int height) {
    return picture(width, height, [&](int x, int y) {
        // Integer halves decide the border, so with an odd size the right and bottom parts get the
        // extra pixel. For 12x7 the rows 0..2 are top and 3..6 are bottom.
        const bool right = x >= width / 2, bottom = y >= height / 2;
        // The indices run clockwise, which is why bottom right is 2 and bottom left is 3, not the
        // other way round.
        return kQuadrants[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
    });
}

// Returns the first font file that exists on this machine. An empty string means none was found,
// and the text tests then skip instead of failing.
std::string firstFont() {
    for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        if (fs::exists(path)) return path;
    return "";
}

// GoogleTest builds a new fixture object for each test, so every test here starts with its own
// folder and a freshly opened headless platform. Tests that need another size, the window mode or
// no platform at all use plain TEST instead.
class SdlPlatformTest : public ::testing::Test {
protected:
    // The size of the headless view. Many coordinates and expected values below are worked out for
    // 96x64, so changing it means going through the tests again.
    static constexpr int kWidth = 96, kHeight = 64;

    void SetUp() override {
        // The process id and the test name keep folders apart when several test processes run at
        // the same time; without them one process could delete the files of another.
        dir_ = fs::temp_directory_path() / ("skerrow-sdl-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The factory hands over a raw pointer, and the unique_ptr takes ownership of it from here
        // on.
        platform_.reset(eng::sdl::createPlatform());
        eng::PlatformConfig config;
        config.headless = true;
        config.width = kWidth;
        config.height = kHeight;
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws on a
        // platform that did not open. TearDown still runs and removes the folder.
        ASSERT_TRUE(platform_->open(config, error)) << error;
    }

    void TearDown() override {
        // The platform goes before the folder, so it never outlives the directory its pictures
        // were loaded from.
        platform_.reset();
        fs::remove_all(dir_);
    }

    // Gives a full path inside the test's own folder. The file need not exist; several tests use
    // this to name one that is missing.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes a PNG with the backend and loads it back as a texture.
    eng::TextureId loadPicture(const std::string& name, int width, int height,
                               const std::vector<uint8_t>& rgb) {
        std::string error;
        // These are EXPECT checks because the ASSERT macros return without a value, which only
        // works in void functions. A failed save is therefore reported and the load is still
        // tried.
        EXPECT_TRUE(platform_->savePng(path(name), rgb, width, height, error)) << error;
        int                  w = 0, h = 0;
        const eng::TextureId id = platform_->loadTexture(path(name), w, h);
        // Texture id 0 is how loadTexture reports failure, so a loaded picture must have another
        // id.
        EXPECT_NE(id, 0);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return id;
    }

    // Fetches the whole view and checks its size on the way: 96*64*3 = 18432 bytes. Tests then
    // index the result through pixel() with kWidth.
    std::vector<uint8_t> frame() {
        std::vector<uint8_t> rgb;
        int                  w = 0, h = 0;
        EXPECT_TRUE(platform_->readPixels(rgb, w, h));
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);
        return rgb;
    }

    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // The order of directory_iterator is unspecified, so the names are sorted to make
        // comparisons with a fixed list reliable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path                       dir_;
    // Owned by the fixture. TearDown resets it explicitly instead of leaving it to the destructor,
    // because the folder is removed after it.
    std::unique_ptr<eng::Platform> platform_;
};

// Quads whose corners sit on whole pixels must cover exactly those pixels, in any quarter turn.
struct ExactQuad {
    const char* name;
    int         x0, y0, x1, y1;  // screen rectangle, x1/y1 exclusive
    int         quarterTurns;    // clockwise turns of the texture inside it
};

// Draws the quadrant picture at six places, sizes and turns, then looks at the outermost pixel in
// each corner and at its neighbours outside. A shift of half a pixel, a rounding error at an edge
// or a wrong direction of turning shows up in one of them.
TEST_F(SdlPlatformTest, QuadOnWholePixelsCoversExactlyItsRectangle) {
    const eng::TextureId id = loadPicture("quadrants.png", 32, 32, quadrantPicture(32, 32));
    const ExactQuad      cases[] = {
             {"same size", 10, 8, 42, 40, 0}, {"scaled down", 10, 8, 30, 20, 0},
             {"scaled up", 5, 3, 90, 60, 0},  {"quarter turn", 20, 10, 50, 30, 1},
             {"half turn", 0, 0, 40, 40, 2},  {"three quarter turns", 50, 20, 95, 63, 3},
    };
    for (const ExactQuad& c : cases) {
        SCOPED_TRACE(c.name);
        // Screen corners go clockwise from the top left, in the same order as uv and kQuadrants,
        // so one index means the same corner in all three.
        const std::array<std::array<int, 2>, 4> screen{
            {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        eng::Vertex corners[4];
        for (int i = 0; i < 4; ++i) {
            // Texture corner i is placed on the screen corner that lies the given number of turns
            // further clockwise. With one turn the texture's top left, i = 0, goes to screen
            // corner 1, the top right.
            const auto& s = screen[(i + c.quarterTurns) % 4];
            corners[i] = {float(s[0]), float(s[1]), uv[i][0], uv[i][1]};
        }
        platform_->beginFrame({0, 0, 0, 255});
        // The empty tint has to leave the texture's colours as they are, since the checks compare
        // against the plain quadrant colours.
        platform_->drawQuad(id, corners, {}, eng::Blend::Alpha);
        platform_->endFrame(true);
        const auto rgb = frame();
        // Screen corner j shows the texture corner that was turned onto it; one pixel further out is
        // background.
        const int inX[4] = {c.x0, c.x1 - 1, c.x1 - 1, c.x0}, inY[4] = {c.y0, c.y0, c.y1 - 1, c.y1 - 1};
        // One pixel outside in each direction. As x1 and y1 are exclusive, they are already
        // outside themselves: for columns 10 to 42 the last one inside is 41 and the first ones
        // outside are 9 and 42.
        const int outX[4] = {c.x0 - 1, c.x1, c.x1, c.x0 - 1}, outY[4] = {c.y0 - 1, c.y0 - 1, c.y1, c.y1};
        for (int j = 0; j < 4; ++j) {
            // Undoes the turn to find which texture corner ended up here. Adding 4 keeps the
            // remainder from going negative: with one turn, screen corner 0 gives (0-1+4)%4 = 3,
            // so yellow from the bottom left is expected at the top left.
            const Rgb expected = kQuadrants[(j - c.quarterTurns + 4) % 4];
            // Inside, a channel may be off by 8. Outside, the tolerance is 0, so even a faint
            // fringe along an edge fails.
            EXPECT_TRUE(near(pixel(rgb, kWidth, inX[j], inY[j]), expected, 8))
                << "corner " << j << " got " << pixel(rgb, kWidth, inX[j], inY[j]) << " want " << expected;
            // Steps sideways and then up or down from the corner pixel, so both edges that meet
            // there are tested. The range check is needed because some rectangles touch the view's
            // border: the half turn starts at 0,0 and its outside points have a coordinate of -1.
            for (auto [x, y] : {std::pair{outX[j], inY[j]}, std::pair{inX[j], outY[j]}})
                if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
                    EXPECT_TRUE(near(pixel(rgb, kWidth, x, y), kBlack, 0)) << "outside at " << x << "," << y;
                }
        }
    }
}

// A frame whose first picture covers the whole view opaquely skips its clear; any other first
// drawing clears first. Each frame is drawn over a magenta one, once as it comes and once with the clear
// forced (a transparent fill), and the two must match pixel for pixel.
struct FirstDrawing {
    const char* name;
    // Floats, because some cases start at a fraction of a pixel or outside the view.
    float       x, y, w, h;  // where the first picture goes
    uint8_t     alpha;       // its tint's alpha
};

// The cases sit on both sides of the line between covering and not covering. A picture 95 wide
// leaves column 95 free, one starting at 0.5 covers column 0 only in part, and an alpha of 200
// lets the background through. Wrongly skipping the clear in any of these would leave traces of
// the magenta frame.
TEST_F(SdlPlatformTest, FrameDrawnOverAnOpaqueCoverMatchesTheClearedFrame) {
    // Half the size of the view in both directions, so the exact cover is also a scaled drawing.
    const eng::TextureId cover = loadPicture("cover.png", 48, 32, quadrantPicture(48, 32));
    const eng::TextureId boat = loadPicture("boat.png", 16, 16, quadrantPicture(16, 16));
    const FirstDrawing   cases[] = {
          {"exact cover", 0, 0, kWidth, kHeight, 255},
          {"scaled past the edges", -3.5f, -2.25f, kWidth + 7.0f, kHeight + 5.0f, 255},
          {"one pixel short", 0, 0, kWidth - 1.0f, kHeight, 255},
          {"fraction short", 0.5f, 0, kWidth - 0.5f, kHeight, 255},
          {"translucent cover", 0, 0, kWidth, kHeight, 200},
          {"small picture", 20, 10, 30, 20, 255},
    };
    // Fills the corners in the order top left, top right, bottom right, bottom left, with the
    // whole texture spread over the rectangle.
    auto quad = [](float x, float y, float w, float h, eng::Vertex out[4]) {
        out[0] = {x, y, 0, 0};
        out[1] = {x + w, y, 1, 0};
        out[2] = {x + w, y + h, 1, 1};
        out[3] = {x, y + h, 0, 1};
    };
    for (const FirstDrawing& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> drawn[2];
        for (bool forceClear : {false, true}) {
            platform_->beginFrame({0, 0, 0, 255});
            // Magenta is neither the clear colour nor a colour of the pictures, so finding it
            // later can only mean that the previous frame was left standing.
            platform_->fillRect(0, 0, kWidth, kHeight, {255, 0, 255, 255});
            platform_->endFrame(true);

            platform_->beginFrame({0, 0, 0, 255});
            if (forceClear) platform_->fillRect(0, 0, kWidth, kHeight, {0, 0, 0, 0});
            eng::Vertex v[4];
            quad(c.x, c.y, c.w, c.h, v);
            platform_->drawQuad(cover, v, {255, 255, 255, c.alpha}, eng::Blend::Alpha);
            // A second, half transparent picture takes its colour partly from what lies beneath
            // it. In the small picture case it spans 40..56 by 20..36 and so overlaps both the
            // first picture, which ends at 50 by 30, and the cleared background.
            quad(40, 20, 16, 16, v);
            platform_->drawQuad(boat, v, {255, 255, 255, 128}, eng::Blend::Alpha);
            platform_->endFrame(true);
            // The bool serves as the index: 0 holds the frame as it comes, 1 the one with the
            // forced clear.
            drawn[forceClear] = frame();
        }
        EXPECT_TRUE(drawn[0] == drawn[1]) << "the frame differs from the cleared one";
        // Comparing the two frames is not enough, because they would also match if neither had
        // been cleared. Counting pixels that are exactly (255,0,255) catches that.
        size_t magenta = 0;
        for (size_t i = 0; i + 2 < drawn[0].size(); i += 3)
            magenta += drawn[0][i] == 255 && drawn[0][i + 1] == 0 && drawn[0][i + 2] == 255;
        EXPECT_EQ(magenta, 0u) << "the previous frame shows through";
    }
}

// Rotated and stretched quads: points of the quad's own frame land where the transform puts them.
struct TurnedQuad {
    const char* name;
    // Centre and half sizes in pixels, so a half width of 16 gives a quad 32 wide. Positive angles
    // turn clockwise on screen.
    float       cx, cy, halfWidth, halfHeight, degrees;
};

// Places a turned quad with its own arithmetic, then samples points inside each quadrant and
// beyond the corners and edges. The same function at() supplies the corners and the sample points,
// so both follow one transform.
TEST_F(SdlPlatformTest, RotatedAndScaledQuadLandsWhereItsCornersSay) {
    const eng::TextureId id = loadPicture("quadrants.png", 16, 16, quadrantPicture(16, 16));
    const TurnedQuad     cases[] = {
            {"45 degrees", 48, 32, 16, 16, 45},        {"30 degrees stretched", 48, 32, 30, 10, 30},
            {"-120 degrees", 40, 32, 20, 14, -120},    {"10 degrees small", 20, 20, 10, 8, 10},
            {"200 degrees wide", 50, 32, 28, 14, 200},
    };
    for (const TurnedQuad& c : cases) {
        SCOPED_TRACE(c.name);
        const float a = c.degrees * 3.14159265f / 180.0f, cs = std::cos(a), sn = std::sin(a);
        // (lx, ly) in -1..1 of the quad's own frame, turned clockwise on screen (y is down).
        auto at = [&](float lx, float ly) {
            // Scales first, then rotates, so a stretched quad keeps its right angles. In the 45
            // degree case the corner (-1,-1) lands at x = 48 - 11.3 + 11.3 = 48 and y = 32 - 11.3
            // - 11.3 = 9.4, straight above the centre.
            return std::pair{c.cx + lx * c.halfWidth * cs - ly * c.halfHeight * sn,
                             c.cy + lx * c.halfWidth * sn + ly * c.halfHeight * cs};
        };
        const float local[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        eng::Vertex corners[4];
        for (int i = 0; i < 4; ++i) {
            auto [x, y] = at(local[i][0], local[i][1]);
            // Maps -1..1 to texture coordinates 0..1, so the local corner (-1,-1) carries the
            // texture's top left.
            corners[i] = {x, y, (local[i][0] + 1) / 2, (local[i][1] + 1) / 2};
        }
        platform_->beginFrame({0, 0, 0, 255});
        platform_->drawQuad(id, corners, {}, eng::Blend::Alpha);
        // Other tests end their frames with true. This one passes false, and the pixels must be
        // readable all the same.
        platform_->endFrame(false);
        const auto rgb = frame();
        auto       sample = [&](float lx, float ly) {
            auto [x, y] = at(lx, ly);
            // Rounds down rather than towards zero. A plain cast would turn -0.5 into 0, and a
            // point off the view would pass the range check as column 0.
            const int px = int(std::floor(x)), py = int(std::floor(y));
            if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) {
                // A new case that is too large or too close to the border fails here with a clear
                // message instead of reading outside the buffer. The existing ones fit: at 45
                // degrees the point 1.3 times beyond the top corner is still at y = 2.6.
                ADD_FAILURE() << "sample " << lx << "," << ly << " is off the view";
                return Rgb{-1, -1, -1};
            }
            return pixel(rgb, kWidth, px, py);
        };
        for (int i = 0; i < 4; ++i) {
            const float sx = local[i][0], sy = local[i][1];
            // Half way out is the middle of a quadrant, and 0.8 is close to the corner. Both stay
            // away from the colour borders at 0 and the quad's edge at 1, where neighbouring
            // colours could mix.
            for (float reach : {0.5f, 0.8f})
                EXPECT_TRUE(near(sample(sx * reach, sy * reach), kQuadrants[i], 8))
                    << "corner " << i << " at " << reach << " got " << sample(sx * reach, sy * reach);
            // The smallest quad has a half height of 8, so 1.3 times is still 2.4 pixels past its
            // edge. That is far enough to demand pure black.
            EXPECT_TRUE(near(sample(sx * 1.3f, sy * 1.3f), kBlack, 0)) << "beyond corner " << i;
        }
        // Points straight out from the middle of each side. The corner checks alone would miss a
        // quad whose sides bulge or whose size is wrong along one axis.
        const std::pair<float, float> beyondEdges[] = {
            {1.35f, 0.f}, {-1.35f, 0.f}, {0.f, 1.35f}, {0.f, -1.35f}};
        for (auto [lx, ly] : beyondEdges)
            EXPECT_TRUE(near(sample(lx, ly), kBlack, 0)) << "beyond edge " << lx << "," << ly;
    }
}

struct TintCase {
    const char*  name;
    bool         textured;  // white texture, or no texture at all
    eng::Blend   blend;
    eng::Color4B background, tint;
    // The colour at the quad's centre after tint and blending, worked out by hand from the two
    // colours before it.
    Rgb          expected;
};

// Alpha mixes tint and background by the tint's alpha: white at 128 over blue gives 255*128/255 =
// 128 for red and green, while blue stays 255. Additive keeps the background whole and adds the
// tint scaled by its alpha: 200*128/255 is about 100 over black, and 200 + 100 stops at 255.
TEST_F(SdlPlatformTest, TintAndBlendModes) {
    // A white texture leaves the tint unchanged when the two are multiplied, so the expected
    // colours depend on tint, background and blend mode alone.
    const eng::TextureId white =
        loadPicture("white.png", 8, 8, picture(8, 8, [](int, int) { return kWhite; }));
    const TintCase cases[] = {
        {"tinted red", true, eng::Blend::Alpha, {0, 0, 255, 255}, {255, 0, 0, 255}, {255, 0, 0}},
        {"half alpha", true, eng::Blend::Alpha, {0, 0, 255, 255}, {255, 255, 255, 128}, {128, 128, 255}},
        {"transparent", true, eng::Blend::Alpha, {0, 0, 255, 255}, {255, 128, 0, 0}, {0, 0, 255}},
        {"additive", true, eng::Blend::Additive, {0, 0, 100, 255}, {100, 50, 0, 255}, {100, 50, 100}},
        {"additive saturates", true, eng::Blend::Additive, {200, 0, 0, 255}, {100, 0, 0, 255}, {255, 0, 0}},
        {"additive half alpha", true, eng::Blend::Additive, {0, 0, 0, 255}, {200, 0, 0, 128}, {100, 0, 0}},
        {"untextured", false, eng::Blend::Alpha, {0, 0, 0, 255}, {0, 200, 0, 255}, {0, 200, 0}},
        {"untextured half alpha",
         false,
         eng::Blend::Alpha,
         {0, 0, 200, 255},
         {200, 0, 0, 128},
         {100, 0, 100}},
    };
    // The square covers 10..30 in both directions, so (20,20) is its middle and (5,5) is plain
    // background.
    const eng::Vertex corners[4] = {{10, 10, 0, 0}, {30, 10, 1, 0}, {30, 30, 1, 1}, {10, 30, 0, 1}};
    for (const TintCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform_->beginFrame(c.background);
        // Id 0 stands for no texture here, and the quad is then filled with the tint. The expected
        // results follow the same arithmetic as with the white texture.
        platform_->drawQuad(c.textured ? white : 0, corners, c.tint, c.blend);
        platform_->endFrame(true);
        const auto rgb = frame();
        // A tolerance of 3 leaves room for rounding in the blend. The background below is not
        // blended at all and must match exactly.
        EXPECT_TRUE(near(pixel(rgb, kWidth, 20, 20), c.expected, 3)) << pixel(rgb, kWidth, 20, 20);
        const Rgb bg{c.background.r, c.background.g, c.background.b};
        EXPECT_TRUE(near(pixel(rgb, kWidth, 5, 5), bg, 0));
    }
}

struct FillCase {
    const char*  name;
    eng::Color4B colour;
    Rgb          expected;  // over white
};

// Over white, a fill of alpha a leaves 255-a of the white. Black at 128 gives 127, and red at 64
// gives 255-64 = 191 in green and blue, while red stays at 64 + 191 = 255.
TEST_F(SdlPlatformTest, FillRectBlendsOverTheFrame) {
    const FillCase cases[] = {
        {"opaque black", {0, 0, 0, 255}, {0, 0, 0}},
        {"half fade", {0, 0, 0, 128}, {127, 127, 127}},
        {"no fade", {0, 0, 0, 0}, {255, 255, 255}},
        {"red quarter", {255, 0, 0, 64}, {255, 191, 191}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform_->beginFrame({255, 255, 255, 255});
        // The arguments are position and size, not two corners. Columns 10..29 and rows 12..27 are
        // filled, so (29,27) is the last pixel inside, and (30,27) and (29,28) are the first ones
        // outside.
        platform_->fillRect(10, 12, 20, 16, c.colour);
        platform_->endFrame(true);
        const auto                rgb = frame();
        const std::pair<int, int> inside[] = {{10, 12}, {29, 27}, {20, 20}},
                                  outside[] = {{9, 12}, {10, 11}, {30, 27}, {29, 28}};
        for (auto [x, y] : inside)
            EXPECT_TRUE(near(pixel(rgb, kWidth, x, y), c.expected, 2))
                << x << "," << y << " " << pixel(rgb, kWidth, x, y);
        for (auto [x, y] : outside) EXPECT_TRUE(near(pixel(rgb, kWidth, x, y), kWhite, 0)) << x << "," << y;
    }
    // The fade to black covers the whole view.
    platform_->beginFrame({200, 100, 50, 255});
    // The frame starts in a colour far from black, so a row or column that the fill misses shows
    // at the corner spots.
    platform_->fillRect(0, 0, kWidth, kHeight, {0, 0, 0, 255});
    platform_->endFrame(true);
    const auto                rgb = frame();
    const std::pair<int, int> spots[] = {{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}};
    for (auto [x, y] : spots) EXPECT_TRUE(near(pixel(rgb, kWidth, x, y), kBlack, 0));
}

// Reads once while the frame is still open and once after it has ended. The first read must
// neither end nor disturb the frame, or the second one would differ.
TEST_F(SdlPlatformTest, ReadPixelsGivesTheSameFrameBeforeAndAfterEndFrame) {
    platform_->beginFrame({10, 20, 30, 255});
    platform_->fillRect(0, 0, 8, 8, {250, 0, 0, 255});
    std::vector<uint8_t> before, after;
    int                  w = 0, h = 0;
    ASSERT_TRUE(platform_->readPixels(before, w, h));
    platform_->endFrame(true);
    ASSERT_TRUE(platform_->readPixels(after, w, h));
    EXPECT_EQ(before, after);
    // The spot checks rule out that both reads agree merely because both are blank or wrong in the
    // same way.
    EXPECT_TRUE(near(pixel(after, kWidth, 1, 1), {250, 0, 0}, 0));
    EXPECT_TRUE(near(pixel(after, kWidth, 50, 50), {10, 20, 30}, 0));
}

// Layout code can measure a text without making a texture, so textSize and textTexture have to
// agree to the pixel. Each text is also drawn and checked for its colour.
TEST_F(SdlPlatformTest, TextTexturesMatchTheirMeasuredSize) {
    const std::string font = firstFont();
    if (font.empty()) GTEST_SKIP() << "no font installed";
    int lineW = 0, lineH = 0;
    // One plain line at size 20 is the yardstick: the height of single lines, the two-line text
    // and the larger size are all compared with it.
    ASSERT_TRUE(platform_->textSize(font, 20, "Score", lineW, lineH));
    // The texts include characters of several UTF-8 bytes and a line break, where measuring and
    // drawing could most easily disagree.
    for (const char* text : {"Score: 42", "Ünïcödé ÆØÅ €", "Game Over", "two\nlines"}) {
        SCOPED_TRACE(text);
        int sw = 0, sh = 0, tw = 0, th = 0;
        ASSERT_TRUE(platform_->textSize(font, 20, text, sw, sh));
        const eng::TextureId id = platform_->textTexture(font, 20, text, tw, th);
        ASSERT_NE(id, 0);
        EXPECT_GT(sw, 0);
        EXPECT_EQ(sw, tw);
        EXPECT_EQ(sh, th);
        // Texts without a line break must be exactly one line high. For the other text the check
        // compares th with itself and so demands nothing; its height is tested after the loop.
        EXPECT_EQ(th, std::string(text).find('\n') == std::string::npos ? lineH : th);
        // Drawn at its own size on black: white glyphs, grey edges, nothing coloured.
        platform_->beginFrame({0, 0, 0, 255});
        const eng::Vertex corners[4] = {
            {0, 0, 0, 0}, {float(tw), 0, 1, 0}, {float(tw), float(th), 1, 1}, {0, float(th), 0, 1}};
        platform_->drawQuad(id, corners, {}, eng::Blend::Alpha);
        platform_->endFrame(true);
        const auto rgb = frame();
        int        brightest = 0;
        // The loops stop at the view's edge, since a text may be wider than the 96 pixels that
        // were read back.
        for (int y = 0; y < std::min(th, int(kHeight)); ++y)
            for (int x = 0; x < std::min(tw, int(kWidth)); ++x) {
                const Rgb p = pixel(rgb, kWidth, x, y);
                // The grey check alone would pass on an empty black frame. A brightest value above
                // 200 proves that glyphs were drawn, and red can speak for the other channels
                // because they may differ by 1 at most.
                brightest = std::max(brightest, p.r);
                // ASSERT ends the test at the first coloured pixel, where EXPECT could print
                // thousands of messages.
                ASSERT_TRUE(std::abs(p.r - p.g) <= 1 && std::abs(p.g - p.b) <= 1)
                    << x << "," << y << " " << p;
            }
        EXPECT_GT(brightest, 200);
        platform_->freeTexture(id);
    }
    int twoW = 0, twoH = 0;
    ASSERT_TRUE(platform_->textSize(font, 20, "two\nlines", twoW, twoH));
    // Only greater, not exactly double, because line spacing depends on the font that happens to
    // be installed.
    EXPECT_GT(twoH, lineH);
    int bigW = 0, bigH = 0;
    ASSERT_TRUE(platform_->textSize(font, 40, "Score", bigW, bigH));
    EXPECT_GT(bigW, lineW);
    EXPECT_GT(bigH, lineH);
}

// An empty text is not an error: it measures 0 wide and one line high, so a layout keeps its row.
// It has no texture, though, and a caller gets id 0 just as it does for a missing font.
TEST_F(SdlPlatformTest, EmptyTextAndMissingFont) {
    const std::string font = firstFont();
    if (font.empty()) GTEST_SKIP() << "no font installed";
    // Starting from -1 shows that textSize really writes both results for the empty text, as 0
    // would otherwise prove nothing for the width.
    int lineW = 0, lineH = 0, w = -1, h = -1;
    ASSERT_TRUE(platform_->textSize(font, 20, "Score", lineW, lineH));
    ASSERT_TRUE(platform_->textSize(font, 20, "", w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, lineH);
    EXPECT_EQ(platform_->textTexture(font, 20, "", w, h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, lineH);
    // The path lies in the test's own folder, where nothing created such a file.
    EXPECT_FALSE(platform_->textSize(path("nofont.ttf"), 20, "Score", w, h));
    EXPECT_EQ(platform_->textTexture(path("nofont.ttf"), 20, "Score", w, h), 0);
}

// Opens an off-screen target in the middle of a frame, draws into it, reads it back, and then goes
// on with the frame. The frame is white and the target green and red, so a drawing that lands in
// the wrong one is easy to see.
TEST_F(SdlPlatformTest, TargetReturnsWhatWasDrawnIntoIt) {
    const eng::TextureId id = loadPicture("quadrants.png", 16, 16, quadrantPicture(16, 16));
    platform_->beginFrame({255, 255, 255, 255});
    ASSERT_TRUE(platform_->beginTarget(40, 30));
    // The refused call must leave the open target alone: the pixels read back below still have the
    // size 40x30.
    EXPECT_FALSE(platform_->beginTarget(8, 8)) << "one target at a time";
    // Between beginTarget and endTarget this clears the target. The white frame around it has to
    // survive, which is checked further down.
    platform_->beginFrame({0, 255, 0, 255});
    // The strip fills rows 0 to 4 at the top only, so a picture returned upside down or shifted by
    // a row fails the checks at rows 0, 4 and 5.
    platform_->fillRect(0, 0, 40, 5, {255, 0, 0, 255});
    // The quad touches the target's right and bottom borders, so its corner pixels (39,10),
    // (39,29) and (20,29) are also the last columns and rows that can be read.
    const eng::Vertex corners[4] = {{20, 10, 0, 0}, {40, 10, 1, 0}, {40, 30, 1, 1}, {20, 30, 0, 1}};
    platform_->drawQuad(id, corners, {}, eng::Blend::Alpha);
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(platform_->endTarget(rgb));
    // Rows come back without padding, 40*30*3 = 3600 bytes, and the target's own width goes to
    // pixel().
    ASSERT_EQ(rgb.size(), 40u * 30 * 3);
    EXPECT_TRUE(near(pixel(rgb, 40, 3, 0), kRed, 0)) << "top row first";
    EXPECT_TRUE(near(pixel(rgb, 40, 3, 4), kRed, 0));
    EXPECT_TRUE(near(pixel(rgb, 40, 3, 5), kGreen, 0));
    EXPECT_TRUE(near(pixel(rgb, 40, 3, 29), kGreen, 0));
    EXPECT_TRUE(near(pixel(rgb, 40, 20, 10), kRed, 0));
    EXPECT_TRUE(near(pixel(rgb, 40, 39, 10), kGreen, 0));
    EXPECT_TRUE(near(pixel(rgb, 40, 39, 29), kBlue, 0));
    EXPECT_TRUE(near(pixel(rgb, 40, 20, 29), kYellow, 0));
    EXPECT_FALSE(platform_->endTarget(rgb)) << "no target open";

    // Drawing goes back to the frame, which the target did not touch.
    platform_->fillRect(60, 40, 4, 4, {0, 0, 255, 255});
    platform_->endFrame(true);
    const auto view = frame();
    // The points (3,0) and (25,15) were red and covered by the quad in the target. Here they must
    // still be the white of the frame.
    EXPECT_TRUE(near(pixel(view, kWidth, 3, 0), kWhite, 0));
    EXPECT_TRUE(near(pixel(view, kWidth, 25, 15), kWhite, 0));
    EXPECT_TRUE(near(pixel(view, kWidth, 61, 41), kBlue, 0));

    // A fresh target starts black, not with the last one's picture.
    ASSERT_TRUE(platform_->beginTarget(40, 30));
    ASSERT_TRUE(platform_->endTarget(rgb));
    EXPECT_TRUE(near(pixel(rgb, 40, 3, 0), kBlack, 0));
}

// Lets one test body run for both file formats. The tolerance says how far a decoded channel may
// be from the saved one.
struct SaveFormat {
    const char* name;
    const char* file;
    int         tolerance;  // JPEG is lossy
    // Both savers behind one signature: platform, file, RGB bytes, width, height, and a string
    // that receives the reason for a failure.
    std::function<bool(eng::Platform&, const std::string&, const std::vector<uint8_t>&, int, int,
                       std::string&)>
        save;
};

// The JPEG entry fixes its saver's extra argument at 90, so callers need not know that the two
// signatures differ. PNG gets a tolerance of 0, as it must return the colours unchanged.
std::vector<SaveFormat> saveFormats() {
    return {
        {"png", "shot.png", 0,
         [](eng::Platform& p, const std::string& f, const std::vector<uint8_t>& rgb, int w, int h,
            std::string& e) { return p.savePng(f, rgb, w, h, e); }},
        {"jpeg", "shot.jpg", 12,
         [](eng::Platform& p, const std::string& f, const std::vector<uint8_t>& rgb, int w, int h,
            std::string& e) { return p.saveJpeg(f, rgb, w, h, 90, e); }},
    };
}

TEST_F(SdlPlatformTest, SavedPicturesDecodeWithTheirSizeAndColours) {
    const int w = 40, h = 30;
    for (const SaveFormat& format : saveFormats()) {
        SCOPED_TRACE(format.name);
        // The folder is emptied for each format, so the listing below sees the files of this
        // format alone.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string file = path(format.file);
        std::string       error;
        // The second save replaces the first in place.
        ASSERT_TRUE(
            format.save(*platform_, file, picture(w, h, [](int, int) { return kWhite; }), w, h, error))
            << error;
        // The first save was all white. If it were not replaced, the quadrant colours below would
        // not be found.
        ASSERT_TRUE(format.save(*platform_, file, quadrantPicture(w, h), w, h, error)) << error;
        EXPECT_EQ(filesInDir(), std::vector<std::string>{format.file}) << "no temporary file left";

        // Decodes with SDL_image directly instead of the backend's loadTexture, so a mistake that
        // saving and loading share cannot cancel itself out.
        SDL_Surface* loaded = IMG_Load(file.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        // The decoder chooses its own pixel format. Converting to RGB24 fixes the byte order as
        // red, green, blue, which the lambda below relies on. The result is a new surface, so the
        // decoded one can be freed at once.
        SDL_Surface* rgbSurface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgbSurface, nullptr);
        EXPECT_EQ(rgbSurface->w, w);
        EXPECT_EQ(rgbSurface->h, h);
        auto at = [&](int x, int y) {
            // Rows of a surface may be padded, so the step from row to row is the pitch in bytes
            // and not 3 times the width.
            const auto* row = static_cast<const uint8_t*>(rgbSurface->pixels) + y * rgbSurface->pitch;
            return Rgb{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
        };
        // The centres of the quadrants, (10,7), (30,7), (30,22) and (10,22). JPEG smears colours
        // along sharp borders, and these points keep away from them.
        const int sx[4] = {w / 4, 3 * w / 4, 3 * w / 4, w / 4}, sy[4] = {h / 4, h / 4, 3 * h / 4, 3 * h / 4};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(at(sx[i], sy[i]), kQuadrants[i], format.tolerance))
                << "quadrant " << i << " " << at(sx[i], sy[i]);
        SDL_FreeSurface(rgbSurface);
    }
}

struct SaveFailure {
    const char* name;
    // Has no extension, since the same target is used for both formats and the called method
    // decides what is written.
    std::string target;  // relative to the test folder
    // The number of bytes is given separately from the size so that a case can make the two
    // disagree.
    int         width, height, bytes;
    const char* reason;  // part of the message
};

// Each failure must return false, name the full path and the reason, and leave no output or
// temporary file. An 8x8 picture needs 192 bytes, so 10 are too few; a width of 0 is refused even
// though 0 bytes would fit it.
TEST_F(SdlPlatformTest, FailedSaveSaysWhyAndLeavesNothingBehind) {
    const SaveFailure cases[] = {
        {"missing folder", "no/such/dir/shot", 8, 8, 8 * 8 * 3, "No such file or directory"},
        {"target is a folder", "taken", 8, 8, 8 * 8 * 3, "is a folder"},
        {"too few bytes", "short", 8, 8, 10, "bytes"},
        {"no size", "empty", 0, 8, 0, "0x8"},
    };
    for (const SaveFormat& format : saveFormats())
        for (const SaveFailure& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            fs::remove_all(dir_);
            // The subfolder is there in every case, not just the one that saves onto it, so the
            // expected listing at the end is the same for all of them.
            fs::create_directories(dir_ / "taken");
            const std::string file = path(c.target);
            std::string       error;
            EXPECT_FALSE(
                format.save(*platform_, file, std::vector<uint8_t>(c.bytes, 128), c.width, c.height, error));
            EXPECT_NE(error.find(file), std::string::npos) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // Besides catching leftovers, this shows that the folder standing at the target's name
            // was not replaced or removed.
            EXPECT_EQ(filesInDir(), std::vector<std::string>{"taken"});
        }
}

TEST_F(SdlPlatformTest, LoadTexture) {
    // Starting from -1 shows that a failed load sets the size to 0 instead of leaving the caller's
    // old values.
    int w = -1, h = -1;
    EXPECT_EQ(platform_->loadTexture(path("missing.png"), w, h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path("text.png")) << "not a picture";
    EXPECT_EQ(platform_->loadTexture(path("text.png"), w, h), 0);

    const eng::TextureId a = loadPicture("a.png", 12, 7, quadrantPicture(12, 7));
    // Rows of 3 pixels take 9 bytes, so this size goes through code that might assume rows aligned
    // to four bytes.
    const eng::TextureId b = loadPicture("b.png", 3, 5, quadrantPicture(3, 5));
    EXPECT_GE(a, 1);
    EXPECT_GE(b, 1);
    EXPECT_NE(a, b);

    // A freed id draws nothing and does not crash.
    platform_->freeTexture(a);
    // Freeing the same id a second time has to be harmless as well.
    platform_->freeTexture(a);
    platform_->beginFrame({0, 0, 0, 255});
    const eng::Vertex corners[4] = {{0, 0, 0, 0}, {20, 0, 1, 0}, {20, 20, 1, 1}, {0, 20, 0, 1}};
    // The other texture is still loaded, and its picture would show red at (5,5). Black there
    // means the freed id did not lead to it.
    platform_->drawQuad(a, corners, {}, eng::Blend::Alpha);
    platform_->endFrame(true);
    EXPECT_TRUE(near(pixel(frame(), kWidth, 5, 5), kBlack, 0));
}

// Plays through the platform and asks SDL_mixer itself for the result. That works because the
// mixer keeps its state per process, not per object.
TEST_F(SdlPlatformTest, SoundPlaysMusicAndEffects) {
    // Mix_QuerySpec returns 0 while no audio device is open, and without one none of the checks
    // below would mean anything.
    if (!Mix_QuerySpec(nullptr, nullptr, nullptr)) GTEST_SKIP() << "no audio device, even the dummy one";
    // The game's own sounds: the title loop (long enough to still play) and two tap sounds.
    const std::string mp3 = std::string(testing_paths::assets()) + "/iPad/screen.mp3";
    const std::string boat = std::string(testing_paths::assets()) + "/iPad/boat.mp3";
    const std::string tap = std::string(testing_paths::assets()) + "/boat.mp3";
    ASSERT_TRUE(fs::exists(mp3) && fs::exists(boat) && fs::exists(tap)) << "the build copies the sounds";

    platform_->musicPlay(mp3, true);
    EXPECT_EQ(Mix_PlayingMusic(), 1) << Mix_GetError();
    platform_->musicPause();
    EXPECT_EQ(Mix_PausedMusic(), 1);
    platform_->musicResume();
    EXPECT_EQ(Mix_PausedMusic(), 0);
    // Stopping has to end the playback entirely, not leave it paused, since the next line asks
    // whether music is still playing.
    platform_->musicStop();
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    platform_->musicPlay(mp3, false);  // stopped music plays again from its kept data
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    platform_->musicPlay(path("missing.mp3"), true);
    EXPECT_EQ(Mix_PlayingMusic(), 0) << "the old music went with the new request";

    // SDL_mixer marks a paused channel with the tick of its pause, so a pause in SDL's first
    // millisecond reads as none (a fast machine got there): the checks start once SDL's clock has.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
    for (const std::string& file : {tap, boat}) {
        SCOPED_TRACE(file);
        const int channel = platform_->effectPlay(file, true, 1.0f, -1.0f, 0.5f);
        ASSERT_GE(channel, 0) << Mix_GetError();
        EXPECT_EQ(Mix_Playing(channel), 1);
        // The last argument, 0.5, has to arrive as half of the mixer's maximum. Passing -1 to
        // Mix_Volume asks for the volume without changing it.
        EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME / 2);
        // Pauses all effects at once, as the call takes no channel. The mixer keeps paused
        // channels occupied, so the same channel number stays valid for the resume.
        platform_->effectsPause();
        EXPECT_EQ(Mix_Paused(channel), 1);
        platform_->effectsResume();
        EXPECT_EQ(Mix_Paused(channel), 0);
        platform_->effectsStop();
        EXPECT_EQ(Mix_Playing(channel), 0);
    }
    // Many at once: distinct channels until all 32 are busy, then -1.
    std::vector<int> channels;
    // One call more than there are channels. The last must be refused rather than cut off a sound
    // that is already playing.
    for (int i = 0; i < 33; ++i) channels.push_back(platform_->effectPlay(boat, true, 1.5f, 0.3f, 1.0f));
    // The range leaves out the last result, and the set drops duplicates: 32 remaining entries
    // mean that no channel was handed out twice.
    EXPECT_EQ(std::set<int>(channels.begin(), channels.end() - 1).size(), 32u);
    EXPECT_EQ(channels.back(), -1);
    // Frees the channels first, so the -1 below comes from the missing file and not from a lack of
    // free channels.
    platform_->effectsStop();
    EXPECT_EQ(platform_->effectPlay(path("missing.wav"), false, 1, 0, 1), -1);
}

// A pause in SDL's first millisecond holds too: SDL_mixer marks a paused channel with the tick of its
// pause, and tick 0 reads as no pause (the game pausing as it starts would have kept its sounds on).
TEST_F(SdlPlatformTest, EffectsPausedInSdlsFirstMillisecondStayPaused) {
    if (!Mix_QuerySpec(nullptr, nullptr, nullptr)) GTEST_SKIP() << "no audio device, even the dummy one";
    // The sound starts before the clock is held, so only the pause itself falls into the first
    // millisecond.
    const int channel =
        platform_->effectPlay(std::string(testing_paths::assets()) + "/boat.mp3", true, 1, 0, 1);
    ASSERT_GE(channel, 0) << Mix_GetError();
    {
        // The braces keep the held clock to the pause and its check; the resume below happens
        // after this object is gone.
        const testing_game::HeldSdlClock held(50);
        // If the clock did not read 0, the pause would be an ordinary one and the test would pass
        // without testing its case.
        ASSERT_EQ(SDL_GetTicks(), 0u) << "the clock is held at its first millisecond";
        platform_->effectsPause();
        EXPECT_EQ(Mix_Paused(channel), 1);
    }
    platform_->effectsResume();
    EXPECT_EQ(Mix_Paused(channel), 0);
    // Resuming must find the sound still there: an effect stopped instead of paused would not be
    // playing.
    EXPECT_EQ(Mix_Playing(channel), 1);
}

// One object is opened and closed three times. Returning to the first size after another one shows
// that nothing of the earlier size is kept.
TEST(SdlPlatform, OpensAgainAfterCloseAtAnotherSize) {
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    const std::pair<int, int>      sizes[] = {{32, 24}, {50, 10}, {32, 24}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        eng::PlatformConfig config;
        config.headless = true;
        config.width = w;
        config.height = h;
        std::string error;
        ASSERT_TRUE(platform->open(config, error)) << error;
        EXPECT_EQ(platform->width(), w);
        EXPECT_EQ(platform->height(), h);
        platform->beginFrame({0, 0, 0, 255});
        // One red pixel in the first corner and black in the last one, checked at (0,0) and
        // (w-1,h-1), show that the surface really has the new size and orientation.
        platform->fillRect(0, 0, 1, 1, {255, 0, 0, 255});
        platform->endFrame(true);
        std::vector<uint8_t> rgb;
        int                  rw = 0, rh = 0;
        ASSERT_TRUE(platform->readPixels(rgb, rw, rh));
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        EXPECT_TRUE(near(pixel(rgb, w, 0, 0), kRed, 0));
        EXPECT_TRUE(near(pixel(rgb, w, w - 1, h - 1), kBlack, 0));
        platform->close();
    }
    // Closed: everything refuses quietly.
    std::vector<uint8_t> rgb;
    int                  w = 0, h = 0;
    EXPECT_FALSE(platform->readPixels(rgb, w, h));
    EXPECT_EQ(platform->loadTexture("/nonexistent.png", w, h), 0);
    EXPECT_FALSE(platform->beginTarget(4, 4));
    // These two return nothing, so the only demand is that they do nothing harmful on a closed
    // platform.
    platform->beginFrame({});
    platform->endFrame(true);
    EXPECT_EQ(platform->effectPlay("/nonexistent.wav", false, 1, 0, 1), -1);
    std::string         error;
    eng::PlatformConfig bad;
    bad.headless = true;
    // The height stays at the config's default. The message must name both, and the expected text
    // 0x768 therefore also pins that default to 768.
    bad.width = 0;
    EXPECT_FALSE(platform->open(bad, error));
    EXPECT_NE(error.find("0x768"), std::string::npos) << error;
}

TEST_F(SdlPlatformTest, HeadlessPollsNothingAndTheClockRuns) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so there is something waiting. A headless platform must
    // still report no events, or a stray quit could end a run without a window.
    SDL_PushEvent(&quit);
    std::vector<eng::InputEvent> events;
    platform_->pollEvents(events);
    EXPECT_TRUE(events.empty());
    const double before = platform_->seconds();
    platform_->sleep(0.02);
    // Asks for 20 ms and accepts 19, which leaves a little room for the resolution of the clock.
    // There is no upper limit, since a busy machine may sleep much longer.
    EXPECT_GE(platform_->seconds() - before, 0.019);
}

// Window mode on SDL's dummy video driver: no display needed, yet the window path runs (a renderer
// on the window, the frame texture, present, polling).
TEST(SdlPlatformWindow, KeepsTheFrameReadableAcrossPresentAndPollsEvents) {
    // SDL reads the driver hints when it starts its subsystems, so they have to be set before
    // open. The override priority makes them win over environment variables of the same name.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    std::unique_ptr<eng::Platform> platform(eng::sdl::createPlatform());
    eng::PlatformConfig            config;
    // The headless flag is not set here, which is what selects the window path.
    config.width = 64;
    config.height = 48;
    std::string error;
    ASSERT_TRUE(platform->open(config, error)) << error;
    EXPECT_EQ(platform->width(), 64);
    EXPECT_EQ(platform->height(), 48);

    platform->beginFrame({0, 0, 255, 255});
    platform->fillRect(0, 0, 10, 10, {255, 0, 0, 255});
    std::vector<uint8_t> before, after;
    int                  w = 0, h = 0;
    // Read before presenting. SDL does not promise the contents of a window's back buffer after a
    // present, so the picture has to be kept elsewhere for the second read to match.
    ASSERT_TRUE(platform->readPixels(before, w, h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    platform->endFrame(true);
    ASSERT_TRUE(platform->readPixels(after, w, h));
    EXPECT_EQ(before, after);
    EXPECT_TRUE(near(pixel(after, 64, 5, 5), kRed, 0));
    EXPECT_TRUE(near(pixel(after, 64, 30, 30), kBlue, 0));

    // After a target, drawing lands in the window's frame again.
    platform->beginFrame({0, 0, 0, 255});
    // Opened while the window's frame is being drawn, and closed again before the white square.
    // The square must land in the frame without another beginFrame.
    ASSERT_TRUE(platform->beginTarget(16, 16));
    platform->beginFrame({0, 255, 0, 255});
    std::vector<uint8_t> target;
    ASSERT_TRUE(platform->endTarget(target));
    EXPECT_TRUE(near(pixel(target, 16, 8, 8), kGreen, 0));
    platform->fillRect(20, 20, 4, 4, {255, 255, 255, 255});
    platform->endFrame(true);
    ASSERT_TRUE(platform->readPixels(after, w, h));
    EXPECT_TRUE(near(pixel(after, 64, 21, 21), kWhite, 0));
    // The target was green at (8,8), so black here shows that its clear did not reach the window's
    // frame.
    EXPECT_TRUE(near(pixel(after, 64, 8, 8), kBlack, 0));

    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&press);
    std::vector<eng::InputEvent> events;
    platform->pollEvents(events);
    ASSERT_FALSE(events.empty());
    // Opening a window can queue events of its own, so only the last one is looked at; it is the
    // key press pushed just above.
    EXPECT_EQ(events.back().type, eng::InputEvent::KeyPressed);
    EXPECT_EQ(events.back().key, 27);
    platform->close();
}

// Hand-made SDL events for the mapping table.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// Positions are fractions of the window from 0 to 1, unlike the mouse's coordinates. The default
// device 7 merely has to differ from SDL_MOUSE_TOUCHID, which marks fingers that SDL makes up from
// the mouse.
SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
// A repeat other than 0 marks the events SDL sends while a key is held down. The modifiers are
// those in force at the moment of the event.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}
SDL_Event window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// Sets only what a touch carries and leaves the key at its default. The tests compare all of these
// fields for every event, so a touch that also brought a key code would fail.
eng::InputEvent expectTouch(eng::InputEvent::Type type, float x, float y, int touch = 0) {
    eng::InputEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.touch = touch;
    return e;
}
eng::InputEvent expectKey(eng::InputEvent::Type type, int code) {
    eng::InputEvent e;
    e.type = type;
    e.key = code;
    return e;
}
// For events that are nothing but their type, such as hiding, focus changes and quitting;
// position, key and touch must keep their defaults.
eng::InputEvent expectPlain(eng::InputEvent::Type type) {
    eng::InputEvent e;
    e.type = type;
    return e;
}

struct EventCase {
    // More than a label: the test expects a request for full screen exactly when the name starts
    // with "full-screen", so renaming a case or adding one with F11 or Alt+Enter has to respect
    // that.
    const char*                  name;
    std::vector<SDL_Event>       in;
    std::vector<eng::InputEvent> out;
};

// Feeds each sequence through translateEvent and compares the complete output, so an extra event
// fails just like a missing one. An empty list means the input has to be swallowed.
TEST(SdlInput, MapsWindowEventsToEngineEvents) {
    using E = eng::InputEvent;
    // In the full-screen case Alt is released before Return, yet that Return must not appear: the
    // release is withheld because its press was, whatever the modifiers are by then. The last
    // Return has no withheld press before it and comes through as 13, so the withholding ends with
    // the release it belongs to.
    const EventCase cases[] = {
        {"mouse drag",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), mouseMotion(15, 25),
          mouseButton(SDL_MOUSEBUTTONUP, 16, 26)},
         {expectTouch(E::TouchBegan, 10, 20), expectTouch(E::TouchMoved, 15, 25),
          expectTouch(E::TouchEnded, 16, 26)}},
        {"motion without a press", {mouseMotion(15, 25), mouseButton(SDL_MOUSEBUTTONUP, 1, 1)}, {}},
        {"right button",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 1, 2, SDL_BUTTON_RIGHT), mouseMotion(3, 4),
          mouseButton(SDL_MOUSEBUTTONUP, 1, 2, SDL_BUTTON_RIGHT)},
         {}},
        // SDL sends the synthetic mouse copy of a touch just before the finger event itself.
        {"finger tap with its synthetic mouse copy",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 48, 16, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERDOWN, 0.5f, 0.25f), mouseMotion(24, 32, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERMOTION, 0.25f, 0.5f),
          mouseButton(SDL_MOUSEBUTTONUP, 24, 48, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERUP, 0.25f, 0.75f)},
         {expectTouch(E::TouchBegan, 48, 16), expectTouch(E::TouchMoved, 24, 32),
          expectTouch(E::TouchEnded, 24, 48)}},
        {"synthetic finger from the mouse",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 4, 4), finger(SDL_FINGERDOWN, 0.1f, 0.1f, 1, SDL_MOUSE_TOUCHID),
          finger(SDL_FINGERUP, 0.1f, 0.1f, 1, SDL_MOUSE_TOUCHID), mouseButton(SDL_MOUSEBUTTONUP, 4, 4)},
         {expectTouch(E::TouchBegan, 4, 4), expectTouch(E::TouchEnded, 4, 4)}},
        // Two fingers are two touches, as on the phone: the first is touch 0, the next -1; a slot
        // set free is taken again by the next finger down.
        {"two fingers",
         {finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1), finger(SDL_FINGERDOWN, 0.f, 0.f, 2),
          finger(SDL_FINGERMOTION, 0.25f, 0.f, 2), finger(SDL_FINGERUP, 0.5f, 0.5f, 1),
          finger(SDL_FINGERDOWN, 0.75f, 0.5f, 3), finger(SDL_FINGERUP, 0.25f, 0.f, 2),
          finger(SDL_FINGERUP, 0.75f, 0.5f, 3)},
         {expectTouch(E::TouchBegan, 48, 32, 0), expectTouch(E::TouchBegan, 0, 0, -1),
          expectTouch(E::TouchMoved, 24, 0, -1), expectTouch(E::TouchEnded, 48, 32, 0),
          expectTouch(E::TouchBegan, 72, 32, 0), expectTouch(E::TouchEnded, 24, 0, -1),
          expectTouch(E::TouchEnded, 72, 32, 0)}},
        {"no finger while the mouse is down, no mouse while a finger is",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20), finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1),
          finger(SDL_FINGERUP, 0.5f, 0.5f, 1), mouseButton(SDL_MOUSEBUTTONUP, 10, 20),
          finger(SDL_FINGERDOWN, 0.5f, 0.5f, 4), mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20),
          mouseButton(SDL_MOUSEBUTTONUP, 10, 20), finger(SDL_FINGERUP, 0.5f, 0.5f, 4)},
         {expectTouch(E::TouchBegan, 10, 20), expectTouch(E::TouchEnded, 10, 20),
          expectTouch(E::TouchBegan, 48, 32), expectTouch(E::TouchEnded, 48, 32)}},
        // Escape is a desktop key of its own; the phone's back key is Backspace or a back key.
        {"back keys",
         {key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_AC_BACK)},
         {expectKey(E::KeyPressed, 6), expectKey(E::KeyReleased, 6), expectKey(E::KeyReleased, 6)}},
        {"escape", {key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYUP, SDLK_ESCAPE)},
         {expectKey(E::KeyPressed, 27), expectKey(E::KeyReleased, 27)}},
        {"focus keys",
         {key(SDL_KEYUP, SDLK_TAB), key(SDL_KEYUP, SDLK_TAB, 0, KMOD_LSHIFT), key(SDL_KEYUP, SDLK_LEFT),
          key(SDL_KEYUP, SDLK_RIGHT), key(SDL_KEYUP, SDLK_UP), key(SDL_KEYUP, SDLK_DOWN)},
         {expectKey(E::KeyReleased, 9), expectKey(E::KeyReleased, 25), expectKey(E::KeyReleased, 28),
          expectKey(E::KeyReleased, 29), expectKey(E::KeyReleased, 30), expectKey(E::KeyReleased, 31)}},
        {"digits of either row",
         {key(SDL_KEYUP, SDLK_1), key(SDL_KEYUP, SDLK_5), key(SDL_KEYUP, SDLK_0), key(SDL_KEYUP, SDLK_KP_1),
          key(SDL_KEYUP, SDLK_KP_5), key(SDL_KEYUP, SDLK_KP_0)},
         {expectKey(E::KeyReleased, '1'), expectKey(E::KeyReleased, '5'), expectKey(E::KeyReleased, '0'),
          expectKey(E::KeyReleased, '1'), expectKey(E::KeyReleased, '5'), expectKey(E::KeyReleased, '0')}},
        {"menu keys",
         {key(SDL_KEYDOWN, SDLK_F10), key(SDL_KEYUP, SDLK_F10), key(SDL_KEYUP, SDLK_MENU),
          key(SDL_KEYUP, SDLK_APPLICATION)},
         {expectKey(E::KeyPressed, 18), expectKey(E::KeyReleased, 18), expectKey(E::KeyReleased, 18),
          expectKey(E::KeyReleased, 18)}},
        // M belongs to the level's sound button now, not to the menu key.
        {"play keys",
         {key(SDL_KEYUP, SDLK_p), key(SDL_KEYUP, SDLK_SPACE), key(SDL_KEYUP, SDLK_m), key(SDL_KEYUP, SDLK_r),
          key(SDL_KEYDOWN, SDLK_RETURN), key(SDL_KEYUP, SDLK_RETURN), key(SDL_KEYUP, SDLK_KP_ENTER)},
         {expectKey(E::KeyReleased, 'p'), expectKey(E::KeyReleased, ' '), expectKey(E::KeyReleased, 'm'),
          expectKey(E::KeyReleased, 'r'), expectKey(E::KeyPressed, 13), expectKey(E::KeyReleased, 13),
          expectKey(E::KeyReleased, 13)}},
        // The window's own keys reach the game neither pressed nor released; Alt alone is a key.
        {"full-screen keys kept from the game",
         {key(SDL_KEYDOWN, SDLK_F11), key(SDL_KEYDOWN, SDLK_F11, 1), key(SDL_KEYUP, SDLK_F11),
          key(SDL_KEYDOWN, SDLK_LALT, 0, KMOD_LALT), key(SDL_KEYDOWN, SDLK_RETURN, 0, KMOD_LALT),
          key(SDL_KEYUP, SDLK_LALT), key(SDL_KEYUP, SDLK_RETURN),
          key(SDL_KEYDOWN, SDLK_KP_ENTER, 0, KMOD_RALT), key(SDL_KEYUP, SDLK_KP_ENTER, 0, KMOD_RALT),
          key(SDL_KEYUP, SDLK_RETURN)},
         {expectKey(E::KeyPressed, 0), expectKey(E::KeyReleased, 0), expectKey(E::KeyReleased, 13)}},
        {"other keys, repeat dropped",
         {key(SDL_KEYDOWN, SDLK_a), key(SDL_KEYDOWN, SDLK_a, 1), key(SDL_KEYUP, SDLK_a)},
         {expectKey(E::KeyPressed, 0), expectKey(E::KeyReleased, 0)}},
        {"hidden and shown once each",
         {window(SDL_WINDOWEVENT_SHOWN), window(SDL_WINDOWEVENT_HIDDEN), window(SDL_WINDOWEVENT_HIDDEN),
          window(SDL_WINDOWEVENT_RESTORED), window(SDL_WINDOWEVENT_SHOWN), window(SDL_WINDOWEVENT_HIDDEN),
          window(SDL_WINDOWEVENT_SHOWN)},
         {expectPlain(E::Hidden), expectPlain(E::Shown), expectPlain(E::Hidden), expectPlain(E::Shown)}},
        {"focus lost and gained once each",
         {window(SDL_WINDOWEVENT_FOCUS_GAINED), window(SDL_WINDOWEVENT_FOCUS_LOST),
          window(SDL_WINDOWEVENT_FOCUS_LOST), window(SDL_WINDOWEVENT_FOCUS_GAINED),
          window(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {expectPlain(E::FocusLost), expectPlain(E::FocusGained)}},
        // Minimising takes the focus first, even where the window manager would not say so.
        {"minimised: focus lost, then hidden",
         {window(SDL_WINDOWEVENT_MINIMIZED), window(SDL_WINDOWEVENT_FOCUS_LOST), window(SDL_WINDOWEVENT_HIDDEN),
          window(SDL_WINDOWEVENT_RESTORED), window(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {expectPlain(E::FocusLost), expectPlain(E::Hidden), expectPlain(E::Shown), expectPlain(E::FocusGained)}},
        {"quit",
         {[] {
             // Only the type matters for quitting. The lambda is called on the spot so that the
             // event can be built inside the initializer list.
             SDL_Event e{};
             e.type = SDL_QUIT;
             return e;
         }()},
         {expectPlain(E::Quit)}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, kept through its whole sequence. It remembers what is
        // pressed, hidden or focused, and so decides for instance whether a motion is a drag or
        // nothing.
        eng::sdl::InputState state;
        // Scales the finger positions: 0.5 and 0.25 of the window become 48 and 16 in a 96x64
        // view, the same point that the mouse copy in that case names.
        state.shape.viewW = 96;
        state.shape.viewH = 64;
        std::vector<eng::InputEvent> out;
        for (const SDL_Event& e : c.in) eng::sdl::translateEvent(e, state, out);
        // The flag is a request left in the state, and no one clears it during a case. It is
        // therefore still set at the end even when ordinary keys came after it.
        EXPECT_EQ(state.toggleFullScreen, std::string(c.name).starts_with("full-screen"));
        // Has to be fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].type, c.out[i].type) << "event " << i;
            EXPECT_FLOAT_EQ(out[i].x, c.out[i].x) << "event " << i;
            EXPECT_FLOAT_EQ(out[i].y, c.out[i].y) << "event " << i;
            EXPECT_EQ(out[i].key, c.out[i].key) << "event " << i;
            EXPECT_EQ(out[i].touch, c.out[i].touch) << "event " << i;
        }
    }
}

// A window of another shape than the view: pointer positions go through the letterbox, and a
// press on a bar is no touch at all (a touch that began on the picture still ends where it ends).
TEST(SdlInput, PointersGoThroughTheLetterbox) {
    using E = eng::InputEvent;
    // Like EventCase, but with a window shape for each case, since the letterbox depends on it.
    struct ShapedCase {
        const char*                  name;
        eng::sdl::WindowShape        shape;
        std::vector<SDL_Event>       in;
        std::vector<eng::InputEvent> out;
    };
    // 96x64 in a 192x64 window: the picture is 96x64 at x 48, bars 48 wide on either side.
    const eng::sdl::WindowShape wide{96, 64, 192, 64, 192, 64};
    // The same window on a high-DPI screen: twice the pixels, the same picture in pointer units.
    const eng::sdl::WindowShape sharp{96, 64, 192, 64, 384, 128};
    // 96x64 in a 96x96 window: bars 16 high above and below.
    const eng::sdl::WindowShape tall{96, 64, 96, 96, 0, 0};
    // In the wide window the picture starts at x 48, so 60 becomes 12, 10 becomes -38 and 144 is
    // the first column of the right bar. The tall one starts at y 16: 15 and 80 are bars, 16 and
    // 79 are the rows 0 and 63. A finger at 0.1 of 192 is at 19.2, on a bar, and is dropped with
    // its release; the next one at 0.5 is at 96 and becomes 48, again as touch 0.
    const ShapedCase            cases[] = {
                   {"press on the left bar",
                    wide,
                    {mouseButton(SDL_MOUSEBUTTONDOWN, 20, 10), mouseButton(SDL_MOUSEBUTTONUP, 60, 10)},
                    {}},
                   {"press on the right bar",
                    wide,
                    {mouseButton(SDL_MOUSEBUTTONDOWN, 144, 10), mouseButton(SDL_MOUSEBUTTONUP, 144, 10)},
                    {}},
                   {"drag from the picture onto a bar",
                    wide,
                    {mouseButton(SDL_MOUSEBUTTONDOWN, 60, 10), mouseMotion(10, 12),
                     mouseButton(SDL_MOUSEBUTTONUP, 10, 12)},
                    {expectTouch(E::TouchBegan, 12, 10), expectTouch(E::TouchMoved, -38, 12),
                     expectTouch(E::TouchEnded, -38, 12)}},
                   {"high-DPI screen",
                    sharp,
                    {mouseButton(SDL_MOUSEBUTTONDOWN, 96, 32), mouseButton(SDL_MOUSEBUTTONUP, 143, 63)},
                    {expectTouch(E::TouchBegan, 48, 32), expectTouch(E::TouchEnded, 95, 63)}},
                   {"bars above and below",
                    tall,
                    {mouseButton(SDL_MOUSEBUTTONDOWN, 30, 15), mouseButton(SDL_MOUSEBUTTONUP, 30, 15),
                     mouseButton(SDL_MOUSEBUTTONDOWN, 30, 16), mouseButton(SDL_MOUSEBUTTONUP, 30, 79),
                     mouseButton(SDL_MOUSEBUTTONDOWN, 30, 80)},
                    {expectTouch(E::TouchBegan, 30, 0), expectTouch(E::TouchEnded, 30, 63)}},
                   {"fingers are fractions of the window",
                    wide,
                    {finger(SDL_FINGERDOWN, 0.1f, 0.5f), finger(SDL_FINGERUP, 0.1f, 0.5f),
                     finger(SDL_FINGERDOWN, 0.5f, 0.5f, 2), finger(SDL_FINGERUP, 0.75f, 0.25f, 2)},
                    {expectTouch(E::TouchBegan, 48, 32), expectTouch(E::TouchEnded, 96, 16)}},
    };
    for (const ShapedCase& c : cases) {
        SCOPED_TRACE(c.name);
        eng::sdl::InputState state;
        // The tall shape has 0 for its last two numbers and still expects proper positions, while
        // the high-DPI one has double values and expects no change of scale.
        state.shape = c.shape;
        std::vector<eng::InputEvent> out;
        for (const SDL_Event& e : c.in) eng::sdl::translateEvent(e, state, out);
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].type, c.out[i].type) << "event " << i;
            EXPECT_FLOAT_EQ(out[i].x, c.out[i].x) << "event " << i;
            EXPECT_FLOAT_EQ(out[i].y, c.out[i].y) << "event " << i;
        }
    }
}

// A watched game's own keys: what was typed, beside the engine's key code (0 for these keys).
TEST(SdlInput, TellsWhatWasTyped) {
    // A key with its modifiers, and the character or code it should report as typed. A 0 means
    // that the key counts as typing nothing, as for the left arrow.
    struct Case {
        SDL_Keycode sym;
        Uint16      mod;
        int         typed;
    };
    // A plus can be typed in three ways: as a key of its own, on the number pad, or as Shift with
    // the equals key, which without Shift stays '='. The right arrow has no character and gets a
    // constant of its own.
    const Case cases[] = {{SDLK_SPACE, 0, ' '},
                          {SDLK_RIGHT, 0, eng::InputEvent::kTypedRight},
                          {SDLK_PLUS, 0, '+'},
                          {SDLK_KP_PLUS, 0, '+'},
                          {SDLK_EQUALS, KMOD_LSHIFT, '+'},
                          {SDLK_EQUALS, 0, '='},
                          {SDLK_ESCAPE, 0, 27},
                          {SDLK_LEFT, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sym);
        // The shape can stay at its defaults, because keys have no position to convert.
        eng::sdl::InputState         state;
        std::vector<eng::InputEvent> out;
        SDL_Event                    down = key(SDL_KEYDOWN, c.sym), up = key(SDL_KEYUP, c.sym);
        // Both events carry the modifier, as if Shift were held throughout, so the release is
        // translated under the same conditions as the press.
        down.key.keysym.mod = up.key.keysym.mod = c.mod;
        eng::sdl::translateEvent(down, state, out);
        eng::sdl::translateEvent(up, state, out);
        // Exactly one press and one release per key; the two lines below rely on both being there.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].typed, c.typed);
        // The release must report the same typed value as the press, so a listener may act on
        // either.
        EXPECT_EQ(out[1].typed, c.typed);
    }
}

}  // namespace
