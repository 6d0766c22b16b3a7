// The game's exported functions (app/exports.h): the program's whole view of the game.
#include <string>
#include <vector>

#include "app/assets.h"
#include "app/exports.h"
#include "app/level_scenes.h"
#include "app/settings.h"
#include "engine/director.h"
#include "engine/node.h"
#include "levels/level_layer.h"

namespace {
// The running level: the running scene's layer, or null when that scene is no level.
LevelLayer* runningLevel() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // A scene whose layer failed its set-up has no children (sceneWithLayer), so the test must
    // come before the first child is read.
    if (!scene || scene->getChildren().empty()) return nullptr;
    return dynamic_cast<LevelLayer*>(scene->getChildren()[0]);
}
}  // namespace

extern "C" {

JNIEXPORT void skerrow_start_level(int level) {
    // Replaces the scene at once, without the fade that fadeTo adds.
    if (eng::Scene* scene = levelScene(level)) eng::Director::getInstance()->replaceScene(scene);
}

JNIEXPORT void skerrow_set_naive_collision(int naive) { LevelLayer::setNaiveCollision(naive != 0); }

JNIEXPORT int skerrow_level_status(int* score) {
    LevelLayer* level = runningLevel();
    // On -1 the caller's score is left as it was.
    if (!level) return -1;
    *score = level->score;
    return level->boardShown() ? 1 : 0;
}

JNIEXPORT void skerrow_level_view(SkerrowLevelView* view) {
    *view = {};
    LevelLayer* level = runningLevel();
    // The view was reset above, so a caller finds level 0, null pointers and zero counts rather
    // than values from an earlier call.
    if (!level) return;
    view->level = level->id();
    view->number = level->spec().number;
    view->score = level->score;
    view->crashed = level->crashed;
    view->board = level->boardShown();
    view->background = level->background;
    view->spawned = level->spawned().data();
    view->spawnedCount = level->spawned().size();
    // One call supplies both pointer and count, so the two describe the same list.
    const std::vector<eng::Sprite*>& underWay = level->boatsUnderWay();
    view->underWay = underWay.data();
    view->underWayCount = underWay.size();
}

JNIEXPORT const char* skerrow_more_link() {
    // Static, so that the returned pointer outlives the call; SKERROW_MORE_LINK is therefore read
    // only at the first call.
    static const std::string link = moreLink();
    return link.c_str();
}

JNIEXPORT const char* const* skerrow_assets(size_t* count) {
    // Holds only pointers; the characters belong to the static list in gameAssets, which keeps
    // them valid.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> out;
        for (const std::string& name : gameAssets()) out.push_back(name.c_str());
        return out;
    }();
    *count = names.size();
    return names.data();
}
}
