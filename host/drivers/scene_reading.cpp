// Reading the running level off the scene graph.
#include "host/drivers/scene_reading.h"

#include <string>

#include "engine/director.h"

using namespace eng;

// Picks out the level's background, its boats and their moves by testing the types, tags and
// picture names of nodes in the scene graph; a node that does not fit gives null or false.
Sprite* runningLevelBackground() {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildren().empty()) return nullptr;
    Node* layer = scene->getChildren()[0];
    if (std::string(layer->typeName()) != "colorLayer" || layer->getChildren().empty()) return nullptr;
    return dynamic_cast<Sprite*>(layer->getChildren()[0]);
}

bool isBoat(Node* node) {
    return node->getTag() >= 1 && node->getTag() <= 8 && dynamic_cast<Sprite*>(node) &&
           node->fileName().rfind("iPad/boat", 0) == 0;
}

// The first action that fits wins, so a second move running at the same time goes unseen.
const MoveTo* runningMove(Node* node) {
    for (Action* a : node->getActions()) {
        if (auto* m = dynamic_cast<MoveTo*>(a)) return m;
        if (auto* s = dynamic_cast<Sequence*>(a))
            if (auto* m = dynamic_cast<MoveTo*>(s->current())) return m;
    }
    return nullptr;
}
