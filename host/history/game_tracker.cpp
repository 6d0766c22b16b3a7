// Games found in the run, handed to the history.
#include "host/history/game_tracker.h"

#include <ctime>
#include <string>

#include "engine/director.h"
#include "engine/internal/frame_runner.h"
#include "engine/store.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

void GameTracker::frame() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    const long  id = scene ? scene->id() : -1;
    if (id != sceneId_) {
        sceneId_ = id;
        playing_ = false;
        // The game says which level runs (its exports); a scene that is no level reads 0.
        if (int level = scene ? game_.levelView().number : 0) begin(level);
    }
    if (!playing_) return;
    int score = 0;
    if (game_.levelStatus(score) == 1) end(score);
}

void GameTracker::begin(int level) {
    playing_ = true;
    // Seen after the step that put the scene on stage (or before the first step).
    startFrame_ = runner_.steps() > 0 ? runner_.steps() - 1 : 0;
    row_ = {};
    row_.level = level;
    const std::string key = "highscoreL" + std::to_string(level);
    row_.previousBest = eng::UserDefault::getInstance()->getIntegerForKey(key.c_str(), 0);
    row_.started = static_cast<long long>(time(nullptr));
    row_.version = SKERROW_VERSION;
}

void GameTracker::end(int score) {
    playing_ = false;
    FinishedGame g;
    g.row = row_;
    g.row.score = score;
    g.endFrame = runner_.steps();
    g.row.seconds = static_cast<double>(g.endFrame - 1 - startFrame_) * eng::FrameRunner::kStep;
    g.row.taps = countTaps(recorder_.inputs(), startFrame_);
    g.header = recorder_.header();
    g.inputs = recorder_.inputs();
    history_.keep(std::move(g));
}
