// Finding the games in a run: a level's scene coming on stage starts one; that level's game-over
// board ends it, and the game goes to the history with the run's record up to that step. A game
// left another way (home, menu, the end of the run) is not kept.
//
// The program cannot see the game's classes: the level, the score and the board come through the
// game library's exports (its level view and status), the high score before the game from the
// store. Cost per step: a pointer and an id compared, and the status read while a level runs.
#pragma once

#include "host/history/game_history.h"
#include "host/loader/game_library.h"
#include "proto/run_record.h"

namespace eng {
class FrameRunner;
}

class GameTracker {
public:
    GameTracker(const GameLibrary& game, const RunRecorder& recorder, GameHistory& history,
                eng::FrameRunner& runner)
        : game_(game), recorder_(recorder), history_(history), runner_(runner) {}
    void frame();  // after each step, and once before the first

private:
    void begin(int level);
    void end(int score);

    const GameLibrary& game_;
    const RunRecorder& recorder_;
    GameHistory&       history_;
    eng::FrameRunner&  runner_;
    long               sceneId_ = -1;  // the running scene last seen
    bool               playing_ = false;
    GameRow            row_;
    long               startFrame_ = 0;
};
