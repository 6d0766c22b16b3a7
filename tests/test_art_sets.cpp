// Tests of the art sets: the build's 2x and 3x pictures are exact multiples of the 1x ones, and the
// engine draws from the set for the output's scale while every content size stays the 1x one (so
// nothing the game computes changes), passing over a set that lacks a picture or has it at the wrong
// size; text is rasterised at the output's scale and drawn into the same box.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/picture_header.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/label.h"
#include "engine/node.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "tests/build_paths.h"
#include "tests/game_run.h"
#include "tests/mute_platform.h"

namespace fs = std::filesystem;

namespace {

// Where a build's set keeps a 1x picture ("iPad/x.png"), as the engine looks for it; empty if nowhere.
fs::path storedInSet(const fs::path& root, const std::string& name, int set) {
    for (const std::string& stored : eng::artSetStored(name, set))
        if (fs::exists(root / stored)) return root / stored;
    return {};
}

// A small headless surface: enough to write pictures and to load them.
eng::PlatformConfig headless64() {
    eng::PlatformConfig headless;
    headless.headless = true;
    headless.width = headless.height = 64;
    return headless;
}

// The SDL backend opened headless, to write the pictures a test stands its files on; null (and
// error said) when it cannot open.
std::unique_ptr<eng::Platform> pictureWriter(std::string& error) {
    std::unique_ptr<eng::Platform> writer(eng::sdl::createPlatform());
    if (!writer->open(headless64(), error)) return nullptr;
    return writer;
}

TEST(ArtSets, EachPictureOfTheBuildsSetsIsItsMultipleOfThe1xOne) {
    const fs::path root = testing_paths::assets();
    if (!fs::exists(root / "2x" / "iPad"))
        GTEST_SKIP() << "this build has no art sets (rsvg-convert missing)";
    int pictures = 0, jpegs = 0;
    for (const auto& e : fs::directory_iterator(root / "iPad")) {
        if (e.path().extension() != ".png") continue;
        ++pictures;
        int w = 0, h = 0;
        ASSERT_TRUE(eng::pictureHeaderSize(e.path().string(), w, h)) << e.path();
        for (int k : {2, 3}) {
            const fs::path set = storedInSet(root, "iPad/" + e.path().filename().string(), k);
            int            sw = 0, sh = 0;
            ASSERT_TRUE(eng::pictureHeaderSize(set.string(), sw, sh)) << e.path() << " has no " << k << "x";
            EXPECT_EQ(sw, k * w) << set;
            EXPECT_EQ(sh, k * h) << set;
            jpegs += set.extension() == ".jpg";
        }
    }
    EXPECT_GT(pictures, 40);
    EXPECT_EQ(jpegs, 10) << "the five harbours at 2x and 3x as JPEG, nothing else";
}

// A frame of the view (1024x768) with one picture drawn over all of it by the real backend, which
// decodes it as the game does.
std::vector<uint8_t> drawnWhole(eng::Platform& p, const std::string& path, int& w, int& h) {
    const eng::TextureId id = p.loadTexture(path, w, h);
    if (!id) return {};
    const eng::Vertex v[4] = {{0, 0, 0, 0}, {1024, 0, 1, 0}, {1024, 768, 1, 1}, {0, 768, 0, 1}};
    p.beginFrame({0, 0, 0, 255});
    p.drawQuad(id, v, {255, 255, 255, 255}, eng::Blend::Alpha);
    p.endFrame(false);
    std::vector<uint8_t> rgb;
    int                  fw = 0, fh = 0;
    if (!p.readPixels(rgb, fw, fh) || fw != 1024 || fh != 768) rgb.clear();
    p.freeTexture(id);
    return rgb;
}

double meanAbsoluteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

// The build's JPEG paintings decode, through the backend's own loader, at their set's size and show
// the picture their 1x PNG shows (the same frame, but for the sharper detail and the compression).
TEST(ArtSets, TheSetsPaintingsDecodeAtTheirSizeAndShowTheir1xPicture) {
    const fs::path root = testing_paths::assets();
    if (!fs::exists(root / "2x" / "iPad"))
        GTEST_SKIP() << "this build has no art sets (rsvg-convert missing)";
    std::unique_ptr<eng::Platform> p(eng::sdl::createPlatform());
    eng::PlatformConfig            headless;
    headless.headless = true;
    std::string error;
    ASSERT_TRUE(p->open(headless, error)) << error;
    const std::string paintings[] = {"levelbg-1-ipad", "levelbg-2-ipad", "levelbg-3-ipad", "levelbg-4-ipad",
                                     "levelbg-5-ipad"};
    for (const std::string& name : paintings) {
        int        w = 0, h = 0;
        const auto plain = drawnWhole(*p, (root / "iPad" / (name + ".png")).string(), w, h);
        ASSERT_EQ(w, 1024) << name;
        for (int k : {2, 3}) {
            SCOPED_TRACE(name + " at " + std::to_string(k) + "x");
            const fs::path jpeg = root / (std::to_string(k) + "x") / "iPad" / (name + ".jpg");
            int            sw = 0, sh = 0;
            const auto     sharp = drawnWhole(*p, jpeg.string(), sw, sh);
            EXPECT_EQ(sw, 1024 * k);
            EXPECT_EQ(sh, 768 * k);
            EXPECT_LT(meanAbsoluteDifference(sharp, plain), 3.0);
        }
    }
    p->close();
}

TEST(ArtSets, PictureSizesComeFromPngAndJpegHeadersAndDamageIsRefused) {
    testing_game::TempDir          dir;
    std::string                    error;
    std::unique_ptr<eng::Platform> writer = pictureWriter(error);
    ASSERT_TRUE(writer) << error;
    const std::vector<uint8_t> grey(30 * 21 * 3, 128);
    ASSERT_TRUE(writer->savePng(dir.file("a.png"), grey, 30, 21, error)) << error;
    ASSERT_TRUE(writer->saveJpeg(dir.file("a.jpg"), grey, 30, 21, 85, error)) << error;
    writer->close();
    const auto bytes = [&](const std::string& name) {
        std::ifstream in(dir.file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
    };
    const std::string jpeg = bytes("a.jpg");
    write("cut.jpg", jpeg.substr(0, 4));                       // its first segment's length runs past the end
    write("noframe.jpg", std::string("\xFF\xD8\xFF\xD9", 4));  // the image ends before any frame
    write("text.png", "not a picture at all, just words");
    write("zero.png", bytes("a.png").replace(16, 4, std::string(4, '\0')));  // a width of 0
    const struct {
        const char* file;
        bool        ok;
    } cases[] = {{"a.png", true},     {"a.jpg", true},     {"cut.jpg", false}, {"noframe.jpg", false},
                 {"text.png", false}, {"zero.png", false}, {"none.png", false}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(eng::pictureHeaderSize(dir.file(c.file), w, h), c.ok) << c.file;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(30, 21)) << c.file;
        }
    }
}

TEST(ArtSets, TheSetIsTheSmallestAtLeastAsLargeAsTheOutput) {
    const std::pair<float, int> cases[] = {{0.5f, 1},    {1, 1},       {1.0005f, 1}, {1.05f, 2},
                                           {1.3340f, 2}, {1.875f, 2},  {2, 2},       {2.0005f, 2},
                                           {2.2f, 3},    {2.8125f, 3}, {5, 3}};
    for (auto [scale, set] : cases) EXPECT_EQ(eng::artSetFor(scale), set) << "output scale " << scale;
    EXPECT_EQ(eng::artSetFile("iPad/boat1.png", 1), "iPad/boat1.png");
    EXPECT_EQ(eng::artSetFile("iPad/boat1.png", 3), "3x/iPad/boat1.png");
    EXPECT_EQ(eng::artSetStored("iPad/bg.png", 1), (std::vector<std::string>{"iPad/bg.png"}));
    EXPECT_EQ(eng::artSetStored("iPad/bg.png", 2),
              (std::vector<std::string>{"2x/iPad/bg.png", "2x/iPad/bg.jpg"}));
    EXPECT_EQ(eng::artSetStored("fonts/a.ttf", 3), (std::vector<std::string>{"3x/fonts/a.ttf"}));
}

// The SDL backend, headless, but saying the output is `scale` times the view; it notes the text
// sizes asked for and the files loaded.
class ScaledPlatform : public testing_game::MutePlatform {
public:
    float                    scale = 1;
    std::vector<int>         textSizes;
    std::vector<std::string> loaded;

    ScaledPlatform() : sdl_(eng::sdl::createPlatform()) {}
    bool           open(const eng::PlatformConfig& c, std::string& e) override { return sdl_->open(c, e); }
    void           close() override { sdl_->close(); }
    int            width() const override { return sdl_->width(); }
    int            height() const override { return sdl_->height(); }
    float          outputScale() const override { return scale; }
    void           pollEvents(std::vector<eng::InputEvent>& out) override { sdl_->pollEvents(out); }
    double         seconds() const override { return sdl_->seconds(); }
    void           sleep(double s) override { sdl_->sleep(s); }
    eng::TextureId loadTexture(const std::string& path, int& w, int& h) override {
        loaded.push_back(path);
        return sdl_->loadTexture(path, w, h);
    }
    bool textSize(const std::string& f, int size, const std::string& t, int& w, int& h) override {
        return sdl_->textSize(f, size, t, w, h);
    }
    eng::TextureId textTexture(const std::string& f, int size, const std::string& t, int& w,
                               int& h) override {
        textSizes.push_back(size);
        return sdl_->textTexture(f, size, t, w, h);
    }
    void freeTexture(eng::TextureId id) override { sdl_->freeTexture(id); }
    void beginFrame(eng::Color4B c) override { sdl_->beginFrame(c); }
    void drawQuad(eng::TextureId id, const eng::Vertex v[4], eng::Color4B t, eng::Blend b) override {
        sdl_->drawQuad(id, v, t, b);
    }
    void fillRect(float x, float y, float w, float h, eng::Color4B c) override {
        sdl_->fillRect(x, y, w, h, c);
    }
    void endFrame(bool p) override { sdl_->endFrame(p); }
    bool beginTarget(int w, int h) override { return sdl_->beginTarget(w, h); }
    bool endTarget(std::vector<uint8_t>& rgb) override { return sdl_->endTarget(rgb); }
    bool readPixels(std::vector<uint8_t>& rgb, int& w, int& h) override {
        return sdl_->readPixels(rgb, w, h);
    }
    bool savePng(const std::string& p, const std::vector<uint8_t>& rgb, int w, int h,
                 std::string& e) override {
        return sdl_->savePng(p, rgb, w, h, e);
    }
    bool saveJpeg(const std::string& p, const std::vector<uint8_t>& rgb, int w, int h, int q,
                  std::string& e) override {
        return sdl_->saveJpeg(p, rgb, w, h, q, e);
    }

private:
    std::unique_ptr<eng::Platform> sdl_;
};

// A resource root with a picture in 1x and 2x and one of the wrong size in 3x, one only in 1x, one
// only in 3x (a page that fetched its own set alone), one whose 2x is a JPEG, and the font.
class ArtSetEngine : public ::testing::Test {
protected:
    void SetUp() override {
        auto solid = [](int w, int h) { return std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, 200); };
        std::string                    error;
        std::unique_ptr<eng::Platform> writer = pictureWriter(error);
        ASSERT_TRUE(writer) << error;
        for (const char* dir : {"iPad", "2x/iPad", "3x/iPad", "fonts"})
            fs::create_directories(root_.file(dir));
        const struct {
            const char* file;
            int         w, h;
        } pictures[] = {{"iPad/both.png", 10, 6},      {"2x/iPad/both.png", 20, 12},
                        {"3x/iPad/both.png", 31, 18},  {"iPad/plain.png", 8, 4},
                        {"3x/iPad/only3.png", 30, 21}, {"iPad/stale.png", 10, 6},
                        {"3x/iPad/stale.png", 36, 18}};  // a 3x of an older 12x6
        for (const auto& p : pictures)
            ASSERT_TRUE(writer->savePng(root_.file(p.file), solid(p.w, p.h), p.w, p.h, error)) << error;
        ASSERT_TRUE(writer->savePng(root_.file("iPad/painted.png"), solid(10, 6), 10, 6, error)) << error;
        ASSERT_TRUE(writer->saveJpeg(root_.file("2x/iPad/painted.jpg"), solid(20, 12), 20, 12, 85, error))
            << error;
        writer->close();
        fs::copy_file(std::string(testing_paths::assets()) + "/fonts/arial.ttf",
                      root_.file("fonts/arial.ttf"));

        eng::director::shutdown();
        auto platform = std::make_unique<ScaledPlatform>();
        ASSERT_TRUE(platform->open(headless64(), error)) << error;
        platform_ = platform.get();
        platform_->scale = 2;  // the window is twice the view: pictures start in the 2x set
        eng::director::setPlatform(std::move(platform));
        eng::FileRoots::setResourceRoot(root_.path());
    }
    void TearDown() override { eng::director::shutdown(); }

    // Draws frames at the given output scale, enough for the director to settle on its set.
    void drawAt(float scale, int frames = 21) {
        platform_->scale = scale;
        for (int i = 0; i < frames; ++i) {
            eng::director::beginAndDrawFrame();
            platform_->endFrame(false);
        }
    }

    // The art set a picture's texture shows now (the cache holds it).
    static int shown(const std::string& file) { return eng::TextureCache::addImage(file)->set(); }

    testing_game::TempDir root_;
    ScaledPlatform*       platform_ = nullptr;
};

TEST_F(ArtSetEngine, PicturesFollowTheOutputsScaleWithTheir1xSizes) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::Sprite* both = eng::Sprite::create("iPad/both.png");
    eng::Sprite* plain = eng::Sprite::create("iPad/plain.png");
    eng::Sprite* only3 = eng::Sprite::create("iPad/only3.png");
    ASSERT_TRUE(both && plain && only3);
    for (eng::Sprite* s : {both, plain, only3}) {
        s->setPosition(32, 32);
        scene->addChild(s);
    }
    struct Step {
        float scale;
        int   both, plain, only3;  // the set each shows
    };
    const Step steps[] = {
        {2, 2, 1, 3},     // made at 2x: the 2x picture, the 1x where there is no 2x, the 3x where only it is
        {2.5f, 2, 1, 3},  // 3x asked for: the wrong-sized 3x is passed over for the 2x
        {1, 1, 1, 3},     // back to 1x
        {1.5f, 2, 1, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("output scale " + std::to_string(s.scale));
        drawAt(s.scale);
        EXPECT_EQ(shown("iPad/both.png"), s.both);
        EXPECT_EQ(shown("iPad/plain.png"), s.plain);
        EXPECT_EQ(shown("iPad/only3.png"), s.only3);
        // The sizes the game sees never change.
        EXPECT_EQ(both->getContentSize().width, 10);
        EXPECT_EQ(both->getContentSize().height, 6);
        EXPECT_EQ(plain->getContentSize().width, 8);
        EXPECT_EQ(only3->getContentSize().width, 10);
        EXPECT_EQ(only3->getContentSize().height, 7);
    }
    // A set is asked for a picture once: a missing or wrong one is not looked for again.
    const auto loads = [&](const std::string& file) {
        return std::count(platform_->loaded.begin(), platform_->loaded.end(), root_.file(file));
    };
    EXPECT_EQ(loads("3x/iPad/both.png"), 0) << "the wrong-sized picture is never decoded";
    EXPECT_EQ(loads("2x/iPad/plain.png"), 0);
    drawAt(3);
    EXPECT_EQ(loads("2x/iPad/both.png"), 1) << "the 2x picture stays while the 1x one is shown";
    EXPECT_EQ(loads("iPad/both.png"), 1);

    // A window being resized keeps drawing the pictures it has until its scale settles.
    drawAt(1);
    drawAt(2, 5);
    EXPECT_EQ(shown("iPad/both.png"), 1) << "still settling";
    drawAt(2, 16);
    EXPECT_EQ(shown("iPad/both.png"), 2) << "settled";

    // Made at 3x, a picture whose 3x is a whole multiple of some other size keeps its 1x size.
    eng::Sprite* stale = eng::Sprite::create("iPad/stale.png");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->getContentSize().width, 10);
    EXPECT_EQ(stale->getContentSize().height, 6);
    EXPECT_EQ(shown("iPad/stale.png"), 1);
}

TEST_F(ArtSetEngine, ASetsPaintingIsFoundAsItsJpeg) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::Sprite* painted = eng::Sprite::create("iPad/painted.png");
    ASSERT_TRUE(painted);
    painted->setPosition(32, 32);
    scene->addChild(painted);
    drawAt(2);
    EXPECT_EQ(shown("iPad/painted.png"), 2);
    EXPECT_EQ(painted->getContentSize().width, 10);
    EXPECT_EQ(painted->getContentSize().height, 6);
    EXPECT_EQ(
        std::count(platform_->loaded.begin(), platform_->loaded.end(), root_.file("2x/iPad/painted.jpg")), 1);
    drawAt(3);  // no 3x: the 2x JPEG, made smaller, rather than the 1x
    EXPECT_EQ(shown("iPad/painted.png"), 2);
}

TEST_F(ArtSetEngine, TextIsMadeAtTheOutputsScaleInTheSameBox) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::Label* label = eng::Label::createWithTTF("4200", "fonts/arial.ttf", 40);
    label->setPosition(32, 32);
    scene->addChild(label);
    const eng::Size box = label->getContentSize();
    drawAt(1);
    drawAt(1.875f);
    drawAt(1.875f);  // made once for a scale
    drawAt(3);
    EXPECT_EQ(platform_->textSizes, (std::vector<int>{40, 75, 120}));
    EXPECT_EQ(label->getContentSize().width, box.width);
    EXPECT_EQ(label->getContentSize().height, box.height);
}

}  // namespace
