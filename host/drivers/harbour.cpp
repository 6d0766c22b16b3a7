// Reading a level's harbour (see harbour.h).
#include "host/drivers/harbour.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/sprite.h"
#include "host/drivers/running_move.h"

using namespace eng;

namespace {

// Where the boat is after t seconds at even speed: with left 2 and t 0.5 it is a quarter of the
// way. It stays at the end once there, and a boat without a move stays at pos.
Vec2 at(const HarbourBoat& b, double t) {
    if (b.left <= 0 || t >= b.left) return b.left <= 0 ? b.pos : b.to;
    return b.pos + (b.to - b.pos) * static_cast<float>(t / b.left);
}

// Boxes around the centres, cut to 80% of their size, must overlap on both axes. Widths 50 and 100
// with margin 4 touch at 0.4 * 150 + 4 = 64 apart.
bool touching(Vec2 a, Size sa, Vec2 b, Size sb, float margin) {
    return std::fabs(a.x - b.x) <= 0.4f * (sa.width + sb.width) + margin &&
           std::fabs(a.y - b.y) <= 0.4f * (sa.height + sb.height) + margin;
}

HarbourBoat boatOf(Sprite* s) {
    HarbourBoat b;
    b.node = s;
    b.pos = s->getPosition();
    b.size = s->getContentSize();
    b.to = b.pos;
    if (const MoveTo* m = runningMove(s)) {
        b.to = m->getTo();
        b.left = m->getDuration() - m->getElapsed();
        // Told by the move's whole length, not by what is left of it: a 0.5 s dash falls below the
        // limit.
        b.crossing = m->getDuration() > 0.75f;
    }
    b.horizontal = std::fabs(b.to.y - b.pos.y) < 0.5f && std::fabs(b.to.x - b.pos.x) > 0.5f;
    // Without a running move, to equals pos and gives no direction, so the rotation decides.
    if (b.left <= 0)
        b.horizontal = std::fabs(s->getRotation() - 90) < 1 || std::fabs(s->getRotation() - 270) < 1;
    return b;
}

}  // namespace

void readHarbour(const SkerrowLevelView& level, std::vector<Sprite*>& movers, std::vector<HarbourBoat>& out) {
    out.clear();
    movers.assign(level.underWay, level.underWay + level.underWayCount);
    std::sort(movers.begin(), movers.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->arrivalOrder() < b->arrivalOrder();
    });
    for (Sprite* s : movers) out.push_back(boatOf(s));
}

// Steps through time at 60 looks a second. Boats of the same direction are skipped, which also
// keeps b from meeting itself.
double firstMeeting(const HarbourBoat& b, const std::vector<HarbourBoat>& all, double horizon, float margin) {
    for (double t = 0; t <= horizon; t += 1.0 / 60)
        for (const HarbourBoat& o : all)
            if (o.horizontal != b.horizontal && touching(at(b, t), b.size, at(o, t), o.size, margin))
                return t;
    return -1;
}

bool dashIsClear(const HarbourBoat& b, const std::vector<HarbourBoat>& all) {
    HarbourBoat dash = b;
    // Same path, but covered in 0.5 s. The search runs to 0.6 s, so the boat is also tested
    // standing at its end for a moment.
    dash.left = 0.5;
    std::vector<HarbourBoat> others;
    for (const HarbourBoat& o : all)
        if (o.node != b.node) others.push_back(o);
    return firstMeeting(dash, others, 0.6, 4) < 0;
}

bool inHarbour(const HarbourBoat& b, Size bg) {
    return b.pos.x > 0 && b.pos.x < bg.width && b.pos.y > 0 && b.pos.y < bg.height;
}

Vec2 tapPoint(const HarbourBoat& b, Node* background) {
    const Size bg = background->getContentSize();
    Vec2       p = b.pos;
    if (p.x > bg.width - 240 && p.y < 90) p.y += b.size.height;
    const Vec2 world = background->convertToWorldSpace(p);
    // World y counts up from the bottom and view y down from the top: in a window 640 high, 100
    // becomes 540.
    return {world.x, Director::getInstance()->getWinSize().height - world.y};
}
