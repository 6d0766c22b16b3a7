// Spawn events for the trace: after each frame, every boat that joined the running level since the
// last look is written as {"ev":"spawn",tag,file,from,to,duration}. The game lists the level's boats
// in spawn order (app/exports.h); the trace keeps its place in that list, so a frame costs what
// spawned, and a new game (a new level object) starts from its first boat.
#pragma once

#include <cstddef>

#include "host/loader/game_library.h"

class SpawnTrace {
public:
    explicit SpawnTrace(GameLibrary::LevelViewQuery levelView) : levelView_(levelView) {}
    void frame();

private:
    GameLibrary::LevelViewQuery levelView_;
    long                        level_ = 0;     // the level whose boats are being reported
    size_t                      reported_ = 0;  // how many of its boats, in spawn order
};
