// The autoplay bot.
//
// It knows what the game says of its running level (app/exports.h: the boats under way and whether
// boats have crashed) and what the engine shows of each boat: its place, size and running move. It
// reads only what moves, never the thousands of boats parked beyond the edges. Each frame it picks
// the boat under way that is nearest to the crossing area and taps it once the boat's 0.5 s dash to
// the end of its lane would meet no boat of the other direction, so the harbour is cleared before
// boats meet (the judgement of harbour.h, which the keyboard's player shares).
#include "host/drivers/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/internal/trace.h"
#include "engine/sprite.h"
#include "host/drivers/harbour.h"

using namespace eng;

void Autoplay::frame(FrameRunner& runner) {
    Director* director = Director::getInstance();
    if (director->isInTransition() || director->isPaused() || crashAt_ >= 0) return;
    SkerrowLevelView level;
    levelView_(&level);
    if (!level.level || !level.background) return;
    Node*      background = level.background;
    const Size bg = background->getContentSize();

    if (level.crashed) {
        crashAt_ = Trace::time();
        return;
    }
    // Until boats crash every boat inside the harbour is under way: the ones at rest are parked
    // beyond the edges. So the boats worth a look are the ones under way.
    std::vector<HarbourBoat> boats;
    readHarbour(level, movers_, boats);

    // The boat under way that is nearest to the middle of the harbour goes first.
    const Vec2         middle(bg.width / 2, bg.height / 2);
    const HarbourBoat* pick = nullptr;
    float              best = 1e30f;
    for (const HarbourBoat& b : boats) {
        if (!b.crossing || !inHarbour(b, bg)) continue;
        const Vec2  d = b.pos - middle;
        const float dist = d.x * d.x + d.y * d.y;
        if (dist < best) {
            best = dist;
            pick = &b;
        }
    }
    if (!pick) return;

    if (!dashIsClear(*pick, boats)) return;  // wait for a clear lane

    const Vec2 view = tapPoint(*pick, background);
    runner.tap(view);
    ++taps_;
    lastView_ = view;
}

void Autoplay::report(double endTime) const {
    fprintf(stderr, "autoplay: %d taps, %s %.1f s\n", taps_, crashAt_ < 0 ? "no crash in" : "first crash at",
            crashAt_ < 0 ? endTime : crashAt_);
}
