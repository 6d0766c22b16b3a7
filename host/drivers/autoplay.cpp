// The autoplay bot.
//
// It knows what the game says of its running level (app/exports.h: the boats under way and whether
// boats have crashed) and what the engine shows of each boat: its place, size and running move. It
// reads only what moves, never the thousands of boats parked beyond the edges. Each frame it picks
// the boat under way that is nearest to the crossing area and taps it once the boat's 0.5 s dash to
// the end of its lane would meet no boat of the other direction, so the harbour is cleared before
// boats meet.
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
#include "host/drivers/running_move.h"

using namespace eng;

namespace {

struct Boat {
    Sprite* node = nullptr;
    Vec2    pos, to;
    double  left = 0;  // seconds until it reaches `to`
    bool    horizontal = false;
    bool    crossing = false;  // on its slow crossing (not tapped yet)
    Size    size;
};

Vec2 at(const Boat& b, double t) {
    if (b.left <= 0 || t >= b.left) return b.left <= 0 ? b.pos : b.to;
    return b.pos + (b.to - b.pos) * static_cast<float>(t / b.left);
}

bool touching(Vec2 a, Size sa, Vec2 b, Size sb, float margin) {
    return std::fabs(a.x - b.x) <= 0.4f * (sa.width + sb.width) + margin &&
           std::fabs(a.y - b.y) <= 0.4f * (sa.height + sb.height) + margin;
}

// Whether boat `b`, following path `pb`, meets any boat of the other direction within `horizon`.
bool meets(const Boat& b, const std::vector<Boat>& all, double horizon, float margin) {
    for (const Boat& o : all) {
        if (o.horizontal == b.horizontal) continue;
        for (double t = 0; t <= horizon; t += 1.0 / 60)
            if (touching(at(b, t), b.size, at(o, t), o.size, margin)) return true;
    }
    return false;
}

}  // namespace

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
    movers_.assign(level.underWay, level.underWay + level.underWayCount);
    // In the order the scene holds them, which settles ties between equally near boats.
    std::sort(movers_.begin(), movers_.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->arrivalOrder() < b->arrivalOrder();
    });

    std::vector<Boat> boats;
    for (Sprite* s : movers_) {
        Boat b;
        b.node = s;
        b.pos = s->getPosition();
        b.size = s->getContentSize();
        b.to = b.pos;
        if (const MoveTo* m = runningMove(s)) {
            b.to = m->getTo();
            b.left = m->getDuration() - m->getElapsed();
            b.crossing = m->getDuration() > 0.75f;
        }
        b.horizontal = std::fabs(b.to.y - b.pos.y) < 0.5f && std::fabs(b.to.x - b.pos.x) > 0.5f;
        if (b.left <= 0)
            b.horizontal = std::fabs(s->getRotation() - 90) < 1 || std::fabs(s->getRotation() - 270) < 1;
        boats.push_back(b);
    }

    // The boat under way that is nearest to the middle of the harbour goes first.
    const Vec2  middle(bg.width / 2, bg.height / 2);
    const Boat* pick = nullptr;
    float       best = 1e30f;
    for (const Boat& b : boats) {
        if (!b.crossing) continue;
        const Vec2 p = b.pos;
        const bool onScreen = p.x > 0 && p.x < bg.width && p.y > 0 && p.y < bg.height;
        if (!onScreen) continue;
        const Vec2  d = p - middle;
        const float dist = d.x * d.x + d.y * d.y;
        if (dist < best) {
            best = dist;
            pick = &b;
        }
    }
    if (!pick) return;

    Boat dash = *pick;
    dash.left = 0.5;
    std::vector<Boat> others;
    for (const Boat& b : boats)
        if (b.node != pick->node) others.push_back(b);
    if (meets(dash, others, 0.6, 4)) return;  // wait for a clear lane

    // Tap on the boat, but never on the button strip in the bottom-right corner.
    Vec2 p = pick->pos;
    if (p.x > bg.width - 240 && p.y < 90) p.y += pick->size.height;
    const Vec2 world = background->convertToWorldSpace(p);
    const Vec2 view(world.x, director->getWinSize().height - world.y);
    runner.tap(view);
    ++taps_;
    lastView_ = view;
}

void Autoplay::report(double endTime) const {
    fprintf(stderr, "autoplay: %d taps, %s %.1f s\n", taps_, crashAt_ < 0 ? "no crash in" : "first crash at",
            crashAt_ < 0 ? endTime : crashAt_);
}
