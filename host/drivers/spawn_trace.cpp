// Spawn events, read off the scene graph.
#include "host/drivers/spawn_trace.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/internal/trace.h"
#include "host/drivers/scene_reading.h"

using namespace eng;

namespace {
std::string point(Vec2 p) {
    char b[64];
    snprintf(b, sizeof b, "[%.2f,%.2f]", static_cast<double>(p.x), static_cast<double>(p.y));
    return b;
}
}  // namespace

void SpawnTrace::report(Node* n) {
    if (n->id() <= seen_) return;
    newest_ = std::max(newest_, n->id());
    if (!isBoat(n)) return;
    const std::string file = n->fileName();
    const MoveTo*     move = runningMove(n);
    std::string       fields = "\"tag\":" + std::to_string(n->getTag()) + ",\"file\":" + jsonQuote(file) +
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

void SpawnTrace::frame() {
    if (!Trace::isOpen()) return;
    Node* background = runningLevelBackground();
    if (!background) return;
    newest_ = seen_;
    if (background != watched_ || background->id() != watchedId_) {
        // A new level: look at what it starts with once, then only at what joins it.
        watched_ = background;
        watchedId_ = background->id();
        background->trackArrivals(true);
        for (Node* n : background->getChildren()) report(n);
    } else {
        background->takeArrivals(fresh_);
        // In the order the scene holds them, as a walk over the children would meet them.
        std::sort(fresh_.begin(), fresh_.end(), [](const Node* a, const Node* b) {
            if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
            return a->arrivalOrder() < b->arrivalOrder();
        });
        for (Node* n : fresh_) report(n);
    }
    seen_ = newest_;
}
