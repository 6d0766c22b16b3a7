// The pause for a player who left (the browser's hidden tab): a level that is playing pauses as its
// pause button pauses it, without the click; a level already paused stays paused, a crashed level
// and the scenes around the levels are left alone. In-process, through the game library's entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/GameApp.h"
#include "app/level_scenes.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/trace.h"
#include "tests/engine_session.h"
#include "tests/game_run.h"
#include "tests/test_support.h"

extern "C" void skerrow_pause_unattended();

using namespace eng;
using testing_game::kStripPause;
using testing_game::readFile;
using testing_game::TempDir;

namespace {

constexpr float kStep = 1.0f / 60;

class UnattendedPause : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<testing_engine::EngineSession>(
            testing_engine::SessionConfig{SKERROW_ASSETS, dir_.path(), 1024, 768, false});
        ASSERT_TRUE(session_->ok()) << session_->error();
        std::string error;
        ASSERT_TRUE(Trace::open(dir_.file("trace.jsonl"), error)) << error;
        app_ = new GameApp();
        ASSERT_TRUE(app_->applicationDidFinishLaunching());
    }
    void TearDown() override {
        Trace::close();
        session_.reset();
        delete app_;
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop(kStep, i == n - 1);
    }
    void startLevel(int level) {
        Director::getInstance()->replaceScene(levelScene(level));
        frames(30);
        ASSERT_NE(app_->pauseButton, nullptr);
    }
    void tapPause() {
        EventDispatcher::getInstance()->touchBegan(1, {kStripPause.x, kStripPause.y});
        EventDispatcher::getInstance()->touchEnded(1, {kStripPause.x, kStripPause.y});
    }
    // The trace written since the last call.
    std::string newTrace() {
        std::fflush(nullptr);
        const std::string all = readFile(dir_.file("trace.jsonl"));
        std::string       fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    static bool clicked(const std::string& trace) {
        return trace.find("iPad/button.mp3") != std::string::npos;
    }

    TempDir                                        dir_;
    std::unique_ptr<testing_engine::EngineSession> session_;
    GameApp*                                       app_ = nullptr;
    size_t                                         seen_ = 0;
};

TEST_F(UnattendedPause, PausesAPlayingLevelLikeItsButtonButSilently) {
    for (int level : {1, 5}) {
        startLevel(level);
        ASSERT_FALSE(Director::getInstance()->isPaused());
        newTrace();
        skerrow_pause_unattended();
        const std::string trace = newTrace();
        EXPECT_TRUE(Director::getInstance()->isPaused()) << "level " << level;
        EXPECT_EQ(app_->playing, 0);
        EXPECT_EQ(app_->pauseButton->fileName(), "iPad/playicon-ipad.png");
        EXPECT_FALSE(app_->homeButton->isEnabled());
        EXPECT_FALSE(app_->menuButton->isEnabled());
        EXPECT_FALSE(app_->soundButton->isEnabled());
        EXPECT_NE(trace.find("\"paused\":true"), std::string::npos) << trace;
        EXPECT_FALSE(clicked(trace)) << trace;

        // The pause button then plays on, as after its own pause (and clicks, as it always does).
        tapPause();
        frames(1);
        EXPECT_FALSE(Director::getInstance()->isPaused());
        EXPECT_EQ(app_->playing, 1);
        EXPECT_TRUE(clicked(newTrace()));
    }
}

TEST_F(UnattendedPause, LeavesALevelThePlayerPausedPaused) {
    startLevel(2);
    tapPause();
    frames(1);
    ASSERT_TRUE(Director::getInstance()->isPaused());
    newTrace();
    skerrow_pause_unattended();
    EXPECT_TRUE(Director::getInstance()->isPaused());
    EXPECT_EQ(app_->playing, 0);
    EXPECT_EQ(app_->pauseButton->fileName(), "iPad/playicon-ipad.png");
    EXPECT_EQ(newTrace(), "") << "nothing happens a second time";
}

TEST_F(UnattendedPause, LeavesACrashedLevelAlone) {
    startLevel(1);
    // Nobody taps: the first boats meet within seconds and the strip goes.
    int n = 0;
    while (app_->pauseHolder && app_->pauseHolder->isVisible() && n++ < 60 * 30) frames(1);
    ASSERT_FALSE(app_->pauseHolder->isVisible()) << "no crash in 30 s";
    skerrow_pause_unattended();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_EQ(app_->playing, 1);
    frames(120);  // the board still comes
    EXPECT_NE(newTrace().find("Static helloWorld"), std::string::npos) << "the board asked for its advert";
}

TEST_F(UnattendedPause, DoesNothingOutsideALevel) {
    frames(2);
    ASSERT_EQ(app_->pauseButton, nullptr);
    newTrace();
    skerrow_pause_unattended();
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_EQ(newTrace(), "");
}

}  // namespace
