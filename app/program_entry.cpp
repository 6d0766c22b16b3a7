// What the desktop program may call in the game library besides its load hook.
//
// The program loads the library by name and never includes the game's headers, so these few
// functions are its whole view of the game: starting a level directly (demos, bots, tests), the
// crash check's strategy (to compare the fast check against the full scan) and the "more" link the
// desktop Java side opens. They are looked up by name; keep the names and signatures stable.
#include <jni.h>

#include "app/level_scenes.h"
#include "app/settings.h"
#include "engine/director.h"
#include "levels/level_layer.h"

extern "C" {

// Replaces the running scene by a new scene of level 1 to 5 (another number does nothing).
JNIEXPORT void skerrow_start_level(int level) {
    if (eng::Scene* scene = levelScene(level)) eng::Director::getInstance()->replaceScene(scene);
}

// 1: every level tests every boat pair each frame; 0: the fast check (the default).
JNIEXPORT void skerrow_set_naive_collision(int naive) { LevelLayer::setNaiveCollision(naive != 0); }

// The "more" link, for the desktop Java side; valid for the life of the process.
JNIEXPORT const char* skerrow_more_link() {
    static const std::string link = moreLink();
    return link.c_str();
}
}
