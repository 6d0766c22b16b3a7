// The window that remembers: where a remembered window opens on the screens there are now, and the
// small file that keeps its place between runs (read as untrusted: fuzzed here, in-process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "engine/sdl/window_place.h"
#include "host/desktop/window_memory.h"
#include "tests/game_run.h"

namespace {

using eng::WindowPlace;
using eng::sdl::PixelRect;

WindowPlace place(int x, int y, int w, int h, int frameTop = 0) {
    WindowPlace p;
    p.known = true;
    p.x = x, p.y = y, p.width = w, p.height = h;
    p.frameTop = frameTop;
    return p;
}

TEST(WindowPlace, BackWhereItWasOnTheScreensThereAreNow) {
    const std::vector<PixelRect> one = {{0, 0, 1280, 900}};
    // A laptop's screen on the left, a larger monitor to its right with a panel at its top.
    const std::vector<PixelRect> two = {{0, 0, 1366, 768}, {1366, 32, 1920, 1048}};
    struct Case {
        const char*            name;
        WindowPlace            was;
        std::vector<PixelRect> screens;
        PixelRect              want;  // frame x, y and inside w, h
    };
    const Case cases[] = {
        {"as it was", place(200, 150, 700, 500, 20), one, {200, 150, 700, 500}},
        {"larger than the screen now", place(0, 0, 1600, 1200, 20), one, {0, 0, 1280, 880}},
        {"partly off the right edge", place(1000, 100, 700, 500), one, {580, 100, 700, 500}},
        {"above the top", place(100, -300, 700, 500), one, {100, 0, 700, 500}},
        {"on the second screen", place(2000, 400, 800, 600), two, {2000, 400, 800, 600}},
        {"under the second screen's panel", place(2000, 0, 800, 600), two, {2000, 32, 800, 600}},
        {"mostly on the first screen", place(1000, 100, 500, 400), two, {866, 100, 500, 400}},
        {"its monitor unplugged: centred on the one left",
         place(2000, 400, 800, 600),
         one,
         {240, 150, 800, 600}},
        {"smaller than the smallest window", place(10, 10, 100, 80), one, {10, 10, 320, 240}},
        {"nothing remembered", WindowPlace{}, one, {0, 0, 0, 0}},
        {"no screen", place(0, 0, 700, 500), {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelRect r = eng::sdl::restoredWindow(c.was, c.screens, 320, 240);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

TEST(WindowFile, RoundTripsAndRefusesAnythingElse) {
    WindowPlace p = place(-12, 34, 1280, 960, 20);
    p.frameLeft = 1, p.frameRight = 2, p.frameBottom = 5, p.fullScreen = true;
    const WindowPlace back = parseWindowPlace(windowPlaceText(p));
    ASSERT_TRUE(back.known);
    EXPECT_EQ(windowPlaceText(back), windowPlaceText(p));
    EXPECT_TRUE(back.fullScreen);
    EXPECT_FALSE(back.maximized);

    const std::string good = "x 1\ny 2\nwidth 300\nheight 200\n";
    EXPECT_TRUE(parseWindowPlace(good).known);
    EXPECT_TRUE(parseWindowPlace("# a comment\r\n\n   \n" + good + "maximized 1\n").maximized);
    const char* bad[] = {
        "",                                             // nothing
        "x 1\ny 2\nwidth 300\n",                        // no height
        "x 1\ny 2\nwidth 0\nheight 200\n",              // no size
        "x 1\ny 2\nwidth 300\nheight 99999999\n",       // a size no window has
        "x 1e3\ny 2\nwidth 300\nheight 200\n",          // not a whole number
        "x 1\nx 2\ny 2\nwidth 300\nheight 200\n",       // a key twice
        "x 1\ny 2\nwidth 300\nheight 200\ncolour 3\n",  // an unknown key
        "x 1 2\ny 2\nwidth 300\nheight 200\n",          // a word too many
        "x 1\ny 2\nwidth 300\nheight 200\nfull-screen 2\n",
        "x 1\ny 2\nwidth 300\nheight 200\nframe 1 2 3\n",
        "x 99999999999999999999\ny 2\nwidth 300\nheight 200\n",
    };
    for (const char* text : bad) EXPECT_FALSE(parseWindowPlace(text).known) << text;
    EXPECT_FALSE(parseWindowPlace(good + std::string(5000, '#')).known) << "more than 4 KB";
    EXPECT_FALSE(parseWindowPlace(good + std::string(1, '\0')).known) << "a NUL byte";
}

// Bounded fuzzing with a fixed seed: mangled window files are read as a place in range or as none,
// never anything else.
TEST(WindowFile, MangledFilesAreAPlaceInRangeOrNone) {
    std::mt19937      random(20261224);
    const std::string base = windowPlaceText([] {
        WindowPlace p = place(100, 200, 800, 600, 20);
        p.maximized = true;
        return p;
    }());
    for (int i = 0; i < 20000; ++i) {
        std::string text = base;
        const int   edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
                case 0:
                    text.insert(at, 1, static_cast<char>(random() % 256));
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    if (at < text.size()) text[at] = static_cast<char>(random() % 256);
                    break;
                default:
                    text.insert(at, std::to_string(static_cast<long long>(random()) - 2147483648LL));
                    break;
            }
        }
        const WindowPlace p = parseWindowPlace(text);
        if (!p.known) continue;
        ASSERT_GE(p.width, 1) << text;
        ASSERT_LE(p.width, 65536) << text;
        ASSERT_GE(p.height, 1) << text;
        ASSERT_LE(p.height, 65536) << text;
        ASSERT_LE(std::abs(p.x), 1000000) << text;
        ASSERT_LE(std::abs(p.y), 1000000) << text;
        ASSERT_TRUE(p.frameLeft >= 0 && p.frameTop >= 0 && p.frameRight >= 0 && p.frameBottom >= 0);
    }
}

// The file in a data folder: a link or a device at its name is never read, and writing replaces it
// whole.
TEST(WindowFile, ReadsOnlyARegularFileAndWritesItWhole) {
    testing_game::TempDir dir;
    EXPECT_FALSE(readWindowPlace(dir.path()).known) << "no file";
    std::string error;
    ASSERT_TRUE(writeWindowPlace(dir.path(), place(5, 6, 700, 500), error)) << error;
    EXPECT_EQ(readWindowPlace(dir.path()).width, 700);
    testing_game::writeFile(dir.file("elsewhere"), windowPlaceText(place(1, 1, 900, 900)));
    std::filesystem::remove(dir.file(kWindowFile));
    std::filesystem::create_symlink(dir.file("elsewhere"), dir.file(kWindowFile));
    EXPECT_FALSE(readWindowPlace(dir.path()).known) << "a link is no window file";
    ASSERT_TRUE(writeWindowPlace(dir.path(), place(5, 6, 640, 480), error)) << error;
    EXPECT_EQ(readWindowPlace(dir.path()).width, 640) << "the link was replaced by the file";
    EXPECT_EQ(parseWindowPlace(testing_game::readFile(dir.file("elsewhere"))).width, 900)
        << "and not written through";
}

// Something at the file's name that is not a file (a FIFO would hold the writer until a reader came,
// at the program's end): the run says so in one line, plays, ends, and leaves it as it is.
TEST(WindowFile, ANameTakenByAFifoOrAFolderIsRefusedInOneLine) {
    struct Case {
        const char* name;
        const char* is;
    };
    for (const Case& c : {Case{"fifo", "a FIFO"}, Case{"folder", "a folder"}}) {
        SCOPED_TRACE(c.name);
        testing_game::TempDir data;
        const std::string     at = data.file(kWindowFile);
        if (std::string(c.name) == "fifo")
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(at);
        testing_game::RunSpec spec;
        spec.headless = false;  // a window on SDL's dummy video driver keeps its place
        spec.dataDir = data.path();
        spec.args = {"--frames", "5"};
        spec.env = {"SDL_AUDIODRIVER=dummy"};
        spec.timeoutSeconds = 30;
        const testing_game::GameRun run = testing_game::runGame(spec);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err,
                  "skerrow: " + at + " is " + c.is + ", not a window file; the window's place is not kept\n");
        struct stat st {};
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_EQ(std::string(c.name) == "fifo" ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
        // A reader at the FIFO's other end, so a writer that opened it would not wait here.
        const int   reader = open(at.c_str(), O_RDONLY | O_NONBLOCK);
        std::string error;
        EXPECT_FALSE(writeWindowPlace(data.path(), place(5, 6, 700, 500), error));
        if (reader >= 0) close(reader);
        EXPECT_EQ(error, at + " is " + c.is + ", not a window file");
    }
}

}  // namespace
