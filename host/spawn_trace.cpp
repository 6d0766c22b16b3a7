// Spawn events, read off the scene graph.
#include "host/spawn_trace.h"

#include <cstdio>
#include <string>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/trace.h"

using namespace eng;

namespace {
std::string point(Vec2 p) {
    char b[64];
    snprintf(b, sizeof b, "[%.2f,%.2f]", static_cast<double>(p.x), static_cast<double>(p.y));
    return b;
}
}  // namespace

void SpawnTrace::frame() {
    if (!Trace::isOpen()) return;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildren().empty()) return;
    Node* layer = scene->getChildren()[0];
    if (layer->getChildren().empty()) return;
    Node* background = layer->getChildren()[0];
    long  newest = seen_;
    for (Node* n : background->getChildren()) {
        if (n->id() <= seen_) continue;
        newest = std::max(newest, n->id());
        const std::string file = n->fileName();
        if (n->getTag() < 1 || n->getTag() > 8 || file.rfind("iPad/boat", 0) != 0) continue;
        const MoveTo* move = nullptr;
        for (Action* a : n->getActions())
            if (auto* s = dynamic_cast<Sequence*>(a))
                if (auto* m = dynamic_cast<MoveTo*>(s->current())) move = m;
        std::string fields = "\"tag\":" + std::to_string(n->getTag()) + ",\"file\":" + jsonQuote(file) +
                             ",\"from\":" + point(n->getPosition());
        if (move) {
            char d[32];
            snprintf(d, sizeof d, "%g", static_cast<double>(move->getDuration()));
            fields += ",\"to\":" + point(move->getTo()) + ",\"duration\":" + d;
        } else {
            fields += ",\"to\":null,\"duration\":null";  // frozen: spawned after a crash
        }
        Trace::event("spawn", fields);
    }
    seen_ = newest;
}
