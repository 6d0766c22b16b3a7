// Scene churn in this process: the game played round trip after round trip (title, level select, a
// level, out through each of its ways back, home again) on an off-screen surface, counting what is
// alive every time the title is back on stage. Everything a trip builds must be gone by then: nodes,
// actions, timers, listeners, textures outside the cache, the shared context's button pointers, and
// the memory the process holds must stay flat.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/internal/action_manager.h"
#include "engine/internal/director_control.h"
#include "engine/internal/scheduler.h"
#include "engine/log.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"
#include "tests/enum_names.h"
#include "tests/game_run.h"

using namespace eng;
using testing_game::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr float kStep = 1.0f / 60;
constexpr int   kTrips = 200;

// Under AddressSanitizer freed memory sits in quarantine and the heap is the sanitizer's own, so
// only the counts are checked there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

// View pixels (top-left origin) of the buttons at 1024x768; the scene-flow tests check them.
struct ViewPoint {
    float x, y;
};
constexpr ViewPoint kPlay{512, 460.8f}, kSelectHome{512, 736};
constexpr ViewPoint kLevelButton[5] = {{216, 381}, {504, 381}, {792, 381}, {357, 589}, {646, 589}};
constexpr ViewPoint kStripHome{841, 739}, kStripMenu{899, 739}, kStripPause{949, 739};
constexpr ViewPoint kBoardRestart{522.24f, 506.88f}, kBoardMenu{522.24f, 599.04f},
    kBoardHome{522.24f, 691.2f};

// The ways out of a level, taken in turn.
enum class Exit { StripHome, StripMenu, BoardHome, BoardMenu, BoardRestart };
constexpr Exit kExits[] = {Exit::StripHome, Exit::StripMenu, Exit::BoardHome, Exit::BoardMenu,
                           Exit::BoardRestart};
const char*    name(Exit e) {
       switch (e) {
           case Exit::StripHome:
            return "strip home";
           case Exit::StripMenu:
            return "strip menu";
           case Exit::BoardHome:
            return "board home";
           case Exit::BoardMenu:
            return "board menu";
           case Exit::BoardRestart:
            return "board restart";
    }
       return "?";
}

// What is alive, counted at the title.
struct Census {
    long   refs = 0;           // Refs other than textures
    long   looseTextures = 0;  // textures the cache does not hold
    size_t cachedTextures = 0;
    size_t actionTargets = 0, timers = 0, listeners = 0;
    bool   contextCleared = false;  // the shared context points at no level's buttons

    static Census take() {
        Census c;
        c.refs = Ref::liveCount() - Texture::liveCount();
        c.looseTextures = Texture::liveCount() - static_cast<long>(TextureCache::size());
        c.cachedTextures = TextureCache::size();
        c.actionTargets = ActionManager::targetCount();
        c.timers = Scheduler::timerCount();
        c.listeners = EventDispatcher::getInstance()->listenerCount();
        const GameApp* app = gameApp();
        c.contextCleared = app && !app->homeButton && !app->homeHolder && !app->menuButton &&
                           !app->menuHolder && !app->pauseButton && !app->pauseHolder && !app->soundButton &&
                           !app->soundHolder && !app->boardHighScoreLabel;
        return c;
    }
};

std::ostream& operator<<(std::ostream& o, const Census& c) {
    return o << "refs " << c.refs << ", loose textures " << c.looseTextures << ", cached " << c.cachedTextures
             << ", action targets " << c.actionTargets << ", timers " << c.timers << ", listeners "
             << c.listeners << (c.contextCleared ? "" : ", context still points at a level");
}

// Resident memory of this process in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Bytes the C heap has handed out and not had back (the main arena and large blocks): unlike the
// resident size, this grows with a leak at once, not only after the heap's free memory is used up.
long heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

// Whether a node showing file is anywhere under node.
bool shows(const Node* node, const std::string& file) {
    if (node->fileName() == file) return true;
    for (const Node* child : node->getChildren())
        if (shows(child, file)) return true;
    return false;
}

class Churn : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<testing_engine::EngineSession>(
            testing_engine::SessionConfig{testing_paths::assets(), data_.path(), 1024, 768, false});
        ASSERT_TRUE(session_->ok()) << session_->error();
        app_ = new GameApp();
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
        ASSERT_EQ(sceneName(), "skerrow");
    }

    void TearDown() override {
        session_.reset();
        delete app_;
    }

    static std::string sceneName() {
        Scene* s = Director::getInstance()->getRunningScene();
        return s ? s->getName() : "";
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) director::mainLoop(kStep, false);
    }

    void tap(ViewPoint p) {
        auto* input = EventDispatcher::getInstance();
        ++touchId_;
        input->touchBegan(touchId_, {p.x, p.y});
        input->touchEnded(touchId_, {p.x, p.y});
    }

    // Taps p and checks that it leads to scene; then waits out the fade (and one frame more, so the
    // pool has drained after the old scene went).
    void tapTo(ViewPoint p, const std::string& scene) {
        tap(p);
        ASSERT_EQ(sceneName(), scene);
        ASSERT_TRUE(Director::getInstance()->isInTransition());
        int n = 0;
        while (Director::getInstance()->isInTransition() && n < 120) {
            frames(1);
            ++n;
        }
        ASSERT_FALSE(Director::getInstance()->isInTransition()) << "the fade did not end";
        EXPECT_EQ(n, 48) << "a fade of 0.8 s";
        // A level's arrival is drawn (its labels make text pictures); other scenes need no picture.
        if (scene.starts_with("level") && scene != "levelHome")
            drawnFrame();
        else
            frames(1);
    }

    // One frame with a picture, so what only drawing makes (text pictures, say) is made too.
    void drawnFrame() { director::mainLoop(kStep, true); }

    // Plays on until the game-over board is up (boats left alone soon meet); false after a minute.
    bool waitForBoard() {
        Scene* scene = Director::getInstance()->getRunningScene();
        for (int n = 0; n < 60 * 60; ++n) {
            if (shows(scene, "iPad/restart-ipad.png")) {
                drawnFrame();
                return true;
            }
            frames(1);
        }
        return false;
    }

    // One round trip from the title back to it, through level `level` and out by `exit`.
    void roundTrip(int level, Exit exit) {
        const std::string levelName = "level" + std::to_string(level);
        tapTo(kPlay, "levelHome");
        tapTo(kLevelButton[level - 1], levelName);
        switch (exit) {
            case Exit::StripHome:
                frames(10);
                tapTo(kStripHome, "skerrow");
                break;
            case Exit::StripMenu:
                frames(10);
                tapTo(kStripMenu, "levelHome");
                tapTo(kSelectHome, "skerrow");
                break;
            case Exit::BoardHome:
                ASSERT_TRUE(waitForBoard());
                tapTo(kBoardHome, "skerrow");
                break;
            case Exit::BoardMenu:
                ASSERT_TRUE(waitForBoard());
                tapTo(kBoardMenu, "levelHome");
                tapTo(kSelectHome, "skerrow");
                break;
            case Exit::BoardRestart:
                ASSERT_TRUE(waitForBoard());
                tapTo(kBoardRestart, levelName);
                // The old level stays on stage through the fade; its boats still sailing may meet
                // again then, and that must not touch the new level's buttons.
                const bool shown = gameApp()->pauseHolder && gameApp()->pauseHolder->isVisible();
                EXPECT_TRUE(shown) << "the restarted level's buttons were hidden before it crashed";
                if (!shown) {
                    ASSERT_TRUE(waitForBoard());
                    tapTo(kBoardHome, "skerrow");
                    break;
                }
                // The new level's own buttons work: pause, play, home.
                tap(kStripPause);
                ASSERT_TRUE(Director::getInstance()->isPaused());
                frames(5);
                tap(kStripPause);
                ASSERT_FALSE(Director::getInstance()->isPaused());
                tapTo(kStripHome, "skerrow");
                break;
        }
    }

    TempDir                                        data_;
    std::unique_ptr<testing_engine::EngineSession> session_;
    GameApp*                                       app_ = nullptr;
    int                                            touchId_ = 0;
};

// Round trips through every level and every way out of it, each pair several times; the census
// at the title is the same after each one, and the memory of the process stays flat once the first
// trips have warmed up.
TEST_F(Churn, RoundTripsLeaveNothingBehind) {
    constexpr int kWarmUp = 25;  // one of each level and exit before memory is measured
    size_t        pictureFiles = 0;
    for (const auto& e : fs::recursive_directory_iterator(testing_paths::assets()))
        pictureFiles += e.path().extension() == ".png";

    // The cache lets go of what the last scenes did not draw, so the pictures kept differ from trip
    // to trip; held here, every picture stays, and what the trips leave behind is what grows.
    std::vector<Texture*> held;
    for (const auto& e : fs::recursive_directory_iterator(testing_paths::assets())) {
        const std::string file = fs::relative(e.path(), testing_paths::assets()).string();
        if (e.path().extension() != ".png" || file.rfind("2x/", 0) == 0 || file.rfind("3x/", 0) == 0)
            continue;
        if (Texture* t = TextureCache::addImage(file)) {
            t->retain();
            held.push_back(t);
        }
    }
    struct Release {
        std::vector<Texture*>& all;
        ~Release() {
            for (Texture* t : all) t->release();
        }
    } release{held};

    const auto started = std::chrono::steady_clock::now();
    Census     baseline;
    long       rssWarm = 0, rssPeakGrowth = 0, heapWarm = 0, heapPeakGrowth = 0;
    size_t     cachedWarm = 0;
    for (int trip = 0; trip < kTrips; ++trip) {
        const int  level = trip % 5 + 1;
        const Exit exit = kExits[(trip / 5) % 5];
        SCOPED_TRACE("trip " + std::to_string(trip) + ": level " + std::to_string(level) + ", " + name(exit));
        roundTrip(level, exit);
        if (HasFatalFailure()) return;

        const Census now = Census::take();
        ASSERT_TRUE(now.contextCleared) << now;
        EXPECT_EQ(SimpleAudioEngine::getInstance()->musicState(), SimpleAudioEngine::MusicState::Playing);
        EXPECT_EQ(SimpleAudioEngine::getInstance()->musicFile(), "iPad/screen.mp3");
        // The cache keeps each picture once, whatever the number of visits.
        ASSERT_LE(now.cachedTextures, pictureFiles) << now;
        if (trip == 0) {
            baseline = now;
            printf("[ churn    ] at the title after the first trip: %s\n",
                   testing::PrintToString(now).c_str());
            continue;
        }
        ASSERT_EQ(now.refs, baseline.refs) << now << "\nbaseline: " << baseline;
        ASSERT_EQ(now.looseTextures, baseline.looseTextures) << now;
        ASSERT_EQ(now.actionTargets, baseline.actionTargets) << now;
        ASSERT_EQ(now.timers, baseline.timers) << now;
        ASSERT_EQ(now.listeners, baseline.listeners) << now;
        // A picture loaded for the first time stays in the cache (a boat picture not drawn yet, say):
        // its memory is not a leak, so the heap is measured again from that trip on.
        if (trip == kWarmUp || (trip > kWarmUp && now.cachedTextures != cachedWarm)) {
            if (trip == kWarmUp) rssWarm = residentBytes();
            heapWarm = heapInUse();
            cachedWarm = now.cachedTextures;
        } else if (trip > kWarmUp) {
            rssPeakGrowth = std::max(rssPeakGrowth, residentBytes() - rssWarm);
            heapPeakGrowth = std::max(heapPeakGrowth, heapInUse() - heapWarm);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (kMeasureMemory) {
        // A kilobyte kept per trip passes 128 KiB of heap over the trips measured. The resident
        // size only grows once the heap's free memory is used up, so its bound is looser.
        EXPECT_LT(heapPeakGrowth, 128L << 10)
            << "the heap grew by " << heapPeakGrowth << " bytes after warm-up";
        EXPECT_LT(rssPeakGrowth, 1L << 20)
            << "resident memory grew by " << rssPeakGrowth << " bytes after warm-up";
    }
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("heap_growth_bytes", std::to_string(heapPeakGrowth));
    RecordProperty("rss_growth_bytes", std::to_string(rssPeakGrowth));
    printf(
        "[ churn    ] %d round trips in %.2f s; after warm-up the heap grew by %ld KiB at most, resident "
        "memory "
        "by %ld KiB\n",
        kTrips, seconds, heapPeakGrowth / 1024, rssPeakGrowth / 1024);
}

}  // namespace
