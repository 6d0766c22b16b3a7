// Spawn events, from the game's list of the running level's boats.
#include "host/drivers/spawn_trace.h"

#include <cstdio>
#include <string>

#include "engine/actions.h"
#include "engine/internal/trace.h"
#include "engine/sprite.h"
#include "host/drivers/running_move.h"

using namespace eng;

namespace {
// Two decimals as a JSON array: x 1.5 and y 20 give [1.50,20.00].
std::string point(Vec2 p) {
    char b[64];
    snprintf(b, sizeof b, "[%.2f,%.2f]", static_cast<double>(p.x), static_cast<double>(p.y));
    return b;
}

// The fields are joined as JSON text by hand, so the file name has to go through jsonQuote.
void report(Sprite* boat) {
    const MoveTo* move = runningMove(boat);
    std::string   fields = "\"tag\":" + std::to_string(boat->getTag()) +
                         ",\"file\":" + jsonQuote(boat->fileName()) +
                         ",\"from\":" + point(boat->getPosition());
    if (move) {
        char d[32];
        snprintf(d, sizeof d, "%g", static_cast<double>(move->getDuration()));
        fields += ",\"to\":" + point(move->getTo()) + ",\"duration\":" + d;
    } else {
        fields += ",\"to\":null,\"duration\":null";  // frozen: spawned after a crash
    }
    Trace::event("spawn", fields);
}
}  // namespace

// While the trace is closed the place in the list stands still; boats spawned meanwhile are
// reported at the first look with it open, from where they are then.
void SpawnTrace::frame() {
    if (!Trace::isOpen()) return;
    SkerrowLevelView view;
    levelView_(&view);
    if (!view.level) return;
    if (view.level != level_) {
        level_ = view.level;
        reported_ = 0;
    }
    // reported_ is both the count done and the index of the next boat.
    for (; reported_ < view.spawnedCount; ++reported_) report(view.spawned[reported_]);
}
