// What the desktop program may call in the game library besides its load hook.
//
// The program loads the library by name and never includes the game's headers, so these few
// functions are its whole view of the game: starting a level directly (demos, bots, tests), the
// crash check's strategy (to compare the fast check against the full scan), the "more" link the
// desktop Java side opens and the running level's score and board (for the game history). They are looked up
// by name; keep the names and signatures stable.
#include <jni.h>

#include "app/level_scenes.h"
#include "app/settings.h"
#include "engine/director.h"
#include "engine/node.h"
#include "levels/level_layer.h"

extern "C" {

// Replaces the running scene by a new scene of level 1 to 5 (another number does nothing).
JNIEXPORT void skerrow_start_level(int level) {
    if (eng::Scene* scene = levelScene(level)) eng::Director::getInstance()->replaceScene(scene);
}

// 1: every level tests every boat pair each frame; 0: the fast check (the default).
JNIEXPORT void skerrow_set_naive_collision(int naive) { LevelLayer::setNaiveCollision(naive != 0); }

// The running level's score in *score, and 1 once its game-over board shows, 0 before; -1 when the
// running scene is no level.
JNIEXPORT int skerrow_level_status(int* score) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildren().empty()) return -1;
    auto* level = dynamic_cast<LevelLayer*>(scene->getChildren()[0]);
    if (!level) return -1;
    *score = level->score;
    if (!level->crashed || !level->background) return 0;
    for (eng::Node* n : level->background->getChildren())
        if (n->fileName() == "iPad/score-board-ipad.png") return 1;
    return 0;
}

// The "more" link, for the desktop Java side; valid for the life of the process.
JNIEXPORT const char* skerrow_more_link() {
    static const std::string link = moreLink();
    return link.c_str();
}
}
