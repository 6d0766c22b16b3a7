// Spawn events, read off the scene graph.
#include "host/spawn_trace.h"

#include <cstdio>
#include <string>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/trace.h"
#include "host/scene_reading.h"

using namespace eng;

namespace {
// Writes one trace event for each boat that is new among the level background's children.
// SpawnTrace keeps only the highest node id it has seen, so it relies on later nodes having higher
// ids.
std::string point(Vec2 p) {
    char b[64];
    snprintf(b, sizeof b, "[%.2f,%.2f]", static_cast<double>(p.x), static_cast<double>(p.y));
    return b;
}
}  // namespace

void SpawnTrace::frame() {
    if (!Trace::isOpen()) return;
    Node* background = runningLevelBackground();
    if (!background) return;
    // Kept apart from seen_ during the loop because children need not be in id order: with seen_
    // at 10 and children 14 and 12, raising seen_ at once would skip 12.
    long newest = seen_;
    for (Node* n : background->getChildren()) {
        if (n->id() <= seen_) continue;
        // Raised for other nodes too, so they are not examined again next frame.
        newest = std::max(newest, n->id());
        if (!isBoat(n)) continue;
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
    seen_ = newest;
}
