// What the program may call in the game library besides its load hook: the game's exported
// functions, declared once for both sides (the game defines them in app/program_entry.cpp; the
// program looks them up by name, host/loader/game_library.h, or links them in, WebAssembly).
//
// They are the program's whole view of the game: starting a level directly (demos, bots, tests),
// the crash check's strategy (to compare the fast check against the full scan), the "more" link the
// desktop Java side opens, the running level as its observers read it (the game history, the bot,
// the spawn trace, a share's name) and the files the game names (checked before the program
// starts). Nothing here asks the program to know a tag or a picture name. Keep the names and
// signatures stable.
#pragma once

#include <jni.h>

#include <cstddef>

namespace eng {
class Node;
class Sprite;
}  // namespace eng

// The running level, as the program's observers read it between steps. The pointers stay valid
// while that level runs; the boats are engine nodes whose place, picture and running actions the
// observers read through the engine.
struct SkerrowLevelView {
    long                level = 0;        // the running level object's id (each new game its own); 0: none
    int                 number = 0;       // 1 to 5
    int                 score = 0;        // the game's score
    bool                crashed = false;  // boats have crashed: the game is over
    bool                board = false;    // the game-over board shows
    eng::Node*          background = nullptr;  // the boats' parent: their positions are in its space
    eng::Sprite* const* spawned = nullptr;     // every boat of the level, in spawn order
    size_t              spawnedCount = 0;
    eng::Sprite* const* underWay = nullptr;  // the boats under way now (running actions), in no order
    size_t              underWayCount = 0;
};

extern "C" {
// Replaces the running scene by a new scene of level 1 to 5 (another number does nothing).
JNIEXPORT void skerrow_start_level(int level);
// 1: every level tests every boat pair each frame; 0: the fast check (the default).
JNIEXPORT void skerrow_set_naive_collision(int naive);
// The "more" link, for the desktop Java side; valid for the life of the process.
JNIEXPORT const char* skerrow_more_link();
// The running level's score in *score, and 1 once its game-over board shows, 0 before; -1 when the
// running scene is no level.
JNIEXPORT int skerrow_level_status(int* score);
// The running level as above; view->level is 0 when the running scene is no level. O(boats under
// way).
JNIEXPORT void skerrow_level_view(SkerrowLevelView* view);
// Every file under the resource root that the game names, as it names them (*count of them);
// valid for the life of the process.
JNIEXPORT const char* const* skerrow_assets(size_t* count);
}
