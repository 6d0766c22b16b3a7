// Tests of the letterbox arithmetic: where the picture goes in a window of any shape, how a window
// point finds its view pixel (and when it lies on a bar), and the size of the first window.
#include <gtest/gtest.h>

#include "engine/sdl/letterbox.h"

namespace {

using eng::sdl::PixelRect;
using eng::sdl::WindowShape;

TEST(Letterbox, LargestRectangleOfTheViewsAspectCentred) {
    struct Case {
        int       outW, outH, viewW, viewH;
        PixelRect want;
    };
    const Case cases[] = {
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},      // the view's own size
        {1920, 1080, 1024, 768, {240, 0, 1440, 1080}},  // wide screen: bars at the sides
        {1024, 1024, 1024, 768, {0, 128, 1024, 768}},   // square: bars above and below
        {2048, 1536, 1024, 768, {0, 0, 2048, 1536}},    // high-DPI output of a 1024x768 window
        {800, 600, 1024, 768, {0, 0, 800, 600}},        // smaller than the view
        {1001, 768, 1024, 768, {0, 8, 1001, 751}},      // not a whole scale: rounded, still centred
        {3840, 2160, 1280, 720, {0, 0, 3840, 2160}},    // 16:9 on 16:9
        {0, 0, 1024, 768, {0, 0, 0, 0}},                // a window with no size yet
        {640, 480, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PixelRect r = eng::sdl::letterbox(c.outW, c.outH, c.viewW, c.viewH);
        SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH));
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(Letterbox, WindowPointsToViewPixels) {
    struct Case {
        const char* name;
        WindowShape shape;
        float       x, y;
        bool        onPicture;
        float       viewX, viewY;
    };
    const WindowShape wide{1024, 768, 1920, 1080, 1920, 1080};
    const WindowShape sharp{1024, 768, 960, 540, 1920, 1080};  // high-DPI: pointer units are half pixels
    const WindowShape square{1024, 768, 1024, 1024, 0, 0};
    const WindowShape same{1024, 768, 0, 0, 0, 0};
    const Case        cases[] = {
               {"centre", wide, 960, 540, true, 512, 384},
               {"picture's top-left corner", wide, 240, 0, true, 0, 0},
               {"picture's last pixel", wide, 1679, 1079, true, 1439 * 1024.f / 1440, 1079 * 768.f / 1080},
               {"left bar", wide, 239, 500, false, -1024.f / 1440, 500 * 768.f / 1080},
               {"right bar", wide, 1680, 500, false, 1024, 500 * 768.f / 1080},
               {"high-DPI centre", sharp, 480, 270, true, 512, 384},
               {"high-DPI left bar", sharp, 119, 270, false, -2 * 1024.f / 1440, 384},
               {"top bar", square, 512, 127, false, 512, -1},
               {"first row under the top bar", square, 512, 128, true, 512, 0},
               {"last row above the bottom bar", square, 512, 895, true, 512, 767},
               {"bottom bar", square, 512, 896, false, 512, 768},
               {"outside the window", same, -5, 10, false, -5, 10},
               {"window of the view's size", same, 100, 200, true, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float      vx = 0, vy = 0;
        const bool on = eng::sdl::windowToView(c.shape, c.x, c.y, vx, vy);
        EXPECT_EQ(on, c.onPicture);
        EXPECT_NEAR(vx, c.viewX, 1e-3);
        EXPECT_NEAR(vy, c.viewY, 1e-3);
    }
}

// The view's pixels map back onto themselves: every view pixel's centre, drawn into the letterbox
// and pointed at, is that pixel again, at sizes that are not whole multiples.
TEST(Letterbox, DrawnPixelsArePointedAtAgain) {
    const WindowShape shapes[] = {{1024, 768, 1366, 768, 1366, 768},
                                  {1024, 768, 777, 1300, 777, 1300},
                                  {1024, 768, 1200, 900, 2400, 1800},
                                  {640, 480, 3840, 2160, 3840, 2160}};
    for (const WindowShape& s : shapes) {
        const PixelRect r = eng::sdl::letterbox(s);
        const double    perPointX = static_cast<double>(s.outputW) / s.windowW;
        const double    perPointY = static_cast<double>(s.outputH) / s.windowH;
        for (int vy = 0; vy < s.viewH; vy += 37)
            for (int vx = 0; vx < s.viewW; vx += 41) {
                const double px = r.x + (vx + 0.5) * r.w / s.viewW, py = r.y + (vy + 0.5) * r.h / s.viewH;
                float        backX = 0, backY = 0;
                ASSERT_TRUE(eng::sdl::windowToView(s, static_cast<float>(px / perPointX),
                                                   static_cast<float>(py / perPointY), backX, backY));
                EXPECT_EQ(static_cast<int>(backX), vx);
                EXPECT_EQ(static_cast<int>(backY), vy);
            }
    }
}

// The game's buttons, tapped where the picture shows them, at the output scales a player meets
// (full screen on a laptop, a 1440p and a 4K monitor, a high-DPI window, a phone held upright):
// each tap reaches the view within half a view pixel, and a tap a pixel into a bar reaches nothing.
TEST(Letterbox, TapsFindTheGamesButtonsAtEveryOutputScale) {
    struct Screen {
        const char* name;
        WindowShape shape;
    };
    const Screen screens[] = {
        {"1024x768, the view's own size", {1024, 768, 1024, 768, 1024, 768}},
        {"1366x768 full screen", {1024, 768, 1366, 768, 1366, 768}},
        {"2560x1440 full screen", {1024, 768, 2560, 1440, 2560, 1440}},
        {"3840x2160 full screen", {1024, 768, 3840, 2160, 3840, 2160}},
        {"a high-DPI window: 1280x720 points, 2560x1440 pixels", {1024, 768, 1280, 720, 2560, 1440}},
        {"a phone held upright", {1024, 768, 390, 844, 1170, 2532}},
    };
    // Play, the five level buttons, the strip's home, menu and pause, the board's menu.
    const std::pair<float, float> buttons[] = {{512, 461}, {216, 381}, {504, 381}, {792, 381}, {357, 589},
                                               {646, 589}, {841, 739}, {899, 739}, {949, 739}, {522, 599}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const WindowShape& s = screen.shape;
        const PixelRect    r = eng::sdl::letterbox(s);
        const double       perPointX = static_cast<double>(s.outputW) / s.windowW;
        const double       perPointY = static_cast<double>(s.outputH) / s.windowH;
        const double       scale = static_cast<double>(r.w) / s.viewW;
        for (auto [vx, vy] : buttons) {
            // Where the canvas draws the view point, in output pixels, and so in pointer units.
            const double px = r.x + double{vx} * r.w / s.viewW, py = r.y + double{vy} * r.h / s.viewH;
            float        x = 0, y = 0;
            ASSERT_TRUE(eng::sdl::windowToView(s, static_cast<float>(px / perPointX),
                                               static_cast<float>(py / perPointY), x, y));
            EXPECT_NEAR(x, vx, 0.5 / scale + 1e-3);
            EXPECT_NEAR(y, vy, 0.5 / scale + 1e-3);
        }
        float x = 0, y = 0;
        if (r.x > 0) {
            EXPECT_FALSE(eng::sdl::windowToView(s, static_cast<float>((r.x - 1) / perPointX),
                                                static_cast<float>((r.y + r.h / 2) / perPointY), x, y));
        }
        if (r.y > 0) {
            EXPECT_FALSE(eng::sdl::windowToView(s, static_cast<float>((r.x + r.w / 2) / perPointX),
                                                static_cast<float>((r.y - 1) / perPointY), x, y));
        }
    }
}

TEST(Letterbox, FirstWindowFitsTheScreenWithRoomForItsFrame) {
    struct Case {
        const char* name;
        int         viewW, viewH, usableW, usableH;
        int         wantW, wantH;
    };
    const Case cases[] = {
        {"test display", 1024, 768, 1280, 900, 1072, 804},
        {"4K screen with a panel", 1024, 768, 3840, 2112, 2688, 2016},
        {"full HD with a panel", 1024, 768, 1920, 1048, 1268, 951},
        {"small laptop", 1024, 768, 1366, 740, 856, 642},
        {"16:9 view", 1280, 720, 1920, 1080, 1744, 981},
        {"odd view: scaled, aspect within a pixel", 1023, 767, 1280, 900, 1072, 804},
        {"tiny screen", 1024, 768, 300, 200, 136, 102},
        {"unknown screen: the view's size", 1024, 768, 0, 0, 1024, 768},
        {"margins larger than the screen", 1024, 768, 40, 40, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        eng::sdl::firstWindowSize(c.viewW, c.viewH, c.usableW, c.usableH, 48, 96, w, h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        if (c.usableH > 96 + h) {
            EXPECT_LE(w, c.usableW - 48) << "room left for the frame";
        }
    }
}

}  // namespace
