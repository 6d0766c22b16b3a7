// The crash check's pair finding: the index of moving and resting boats, and the full scan.
#include "levels/crash_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace eng;

Rect crashBox(const Sprite* boat) {
    const Vec2 p = boat->getPosition();
    const Size s = boat->getContentSize();
    return Rect(static_cast<float>(p.x - 0.4 * s.width), static_cast<float>(p.y - 0.4 * s.height),
                static_cast<float>(0.8 * s.width), static_cast<float>(0.8 * s.height));
}

// ---- the full scan -------------------------------------------------------------------------------

namespace {

// Equal bits: the same box for every test (unlike ==, also for NaN, and -0 apart from 0).
bool sameBits(const Rect& a, const Rect& b) {
    const float fa[4] = {a.origin.x, a.origin.y, a.size.width, a.size.height};
    const float fb[4] = {b.origin.x, b.origin.y, b.size.width, b.size.height};
    uint32_t    ua[4], ub[4];
    std::memcpy(ua, fa, sizeof ua);
    std::memcpy(ub, fb, sizeof ub);
    return ua[0] == ub[0] && ua[1] == ub[1] && ua[2] == ub[2] && ua[3] == ub[3];
}

// Boxes of one list grouped by their exact bits (equal bits touch exactly the same boxes).
struct BoxGroups {
    std::vector<Rect>                  boxes;    // one per group
    std::vector<std::vector<uint32_t>> members;  // list indices of each group, ascending
    std::vector<int32_t>               slots;    // open addressing: group number or -1

    static uint64_t hash(const Rect& r) {
        const float f[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
        uint32_t    w[4];
        std::memcpy(w, f, sizeof w);
        uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (uint32_t x : w) h = (h ^ x) * 0xbf58476d1ce4e5b9ULL;
        return h ^ (h >> 31);
    }

    void build(const std::vector<Rect>& all) {
        size_t capacity = 16;
        while (capacity < all.size() * 2) capacity *= 2;
        slots.assign(capacity, -1);
        boxes.clear();
        members.clear();
        for (size_t i = 0; i < all.size(); ++i) {
            size_t s = hash(all[i]) & (capacity - 1);
            while (slots[s] >= 0 && !sameBits(boxes[static_cast<size_t>(slots[s])], all[i]))
                s = (s + 1) & (capacity - 1);
            if (slots[s] < 0) {
                slots[s] = static_cast<int32_t>(boxes.size());
                boxes.push_back(all[i]);
                members.emplace_back();
            }
            members[static_cast<size_t>(slots[s])].push_back(static_cast<uint32_t>(i));
        }
    }
};

}  // namespace

void scanAllPairs(const std::vector<Rect>& boxesH, const std::vector<Rect>& boxesV, CrashPairs& pairs) {
    static thread_local BoxGroups h, v;  // kept for their capacity: the scan runs every frame
    h.build(boxesH);
    v.build(boxesV);
    const size_t first = pairs.size();
    for (size_t a = 0; a < h.boxes.size(); ++a)
        for (size_t b = 0; b < v.boxes.size(); ++b) {
            if (!h.boxes[a].intersectsRect(v.boxes[b])) continue;
            for (uint32_t i : h.members[a])
                for (uint32_t j : v.members[b]) pairs.push_back({i, j});
        }
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(first), pairs.end());
}

// ---- resting boats -------------------------------------------------------------------------------

int RestingBoats::column(float v) {
    const float c = (v - kLow) / kCell;
    if (!(c >= 0 && c < static_cast<float>(kCells))) return -1;  // also for NaN
    return static_cast<int>(c);
}

RestingBoats::Cell& RestingBoats::cellOf(const Rect& box) {
    const int cx = column(box.origin.x), cy = column(box.origin.y);
    if (cx < 0 || cy < 0) return overflow_;
    return cells_[static_cast<size_t>(cy) * kCells + static_cast<size_t>(cx)];
}

// Every cell that can hold a box touching `box`: a member is filed by its box's origin, and no
// resting box is larger than maxW_ x maxH_ (one unit more for rounding at the edges).
template <class Visit>
void RestingBoats::visitCells(const Rect& box, Visit&& visit) const {
    if (!overflow_.empty()) visit(overflow_);
    const float x0 = box.getMinX() - maxW_ - 1, x1 = box.getMaxX() + 1;
    const float y0 = box.getMinY() - maxH_ - 1, y1 = box.getMaxY() + 1;
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) {
        for (const Cell& c : cells_) visit(c);
        return;
    }
    auto clampColumn = [](float v) {
        return static_cast<int>(std::clamp((v - kLow) / kCell, 0.0f, static_cast<float>(kCells - 1)));
    };
    const float top = kLow + kCells * kCell;
    if (x1 < kLow || y1 < kLow || x0 >= top || y0 >= top) return;
    const int cx0 = clampColumn(x0), cx1 = clampColumn(x1), cy0 = clampColumn(y0), cy1 = clampColumn(y1);
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx)
            visit(cells_[static_cast<size_t>(cy) * kCells + static_cast<size_t>(cx)]);
}

template <class Hit>
void RestingBoats::query(const Rect& box, Hit&& hit) const {
    if (count_ == 0) return;
    visitCells(box, [&](const Cell& cell) {
        for (const Group& g : cell)
            if (box.intersectsRect(g.box))
                for (uint32_t m : g.members) hit(m);
    });
}

void RestingBoats::insert(uint32_t index, const Rect& box) {
    Cell& cell = cellOf(box);
    auto  same = std::find_if(cell.begin(), cell.end(), [&](const Group& g) { return sameBits(g.box, box); });
    if (same == cell.end()) {
        cell.push_back({box, {}});
        same = cell.end() - 1;
    }
    same->members.push_back(index);
    maxW_ = std::max(maxW_, box.size.width);
    maxH_ = std::max(maxH_, box.size.height);
    ++count_;
}

template <class IsBoat>
bool RestingBoats::take(const Rect& box, IsBoat&& isBoat, uint32_t& index) {
    Cell& cell = cellOf(box);
    for (Group& g : cell) {
        if (!sameBits(g.box, box)) continue;
        auto it = std::find_if(g.members.begin(), g.members.end(), isBoat);
        if (it == g.members.end()) return false;
        index = *it;
        *it = g.members.back();
        g.members.pop_back();
        if (g.members.empty()) {
            g = std::move(cell.back());
            cell.pop_back();
        }
        --count_;
        return true;
    }
    return false;
}

void RestingBoats::clear() {
    for (Cell& c : cells_) c.clear();
    overflow_.clear();
    maxW_ = maxH_ = 0;
    count_ = 0;
}

// ---- the index -----------------------------------------------------------------------------------

void CrashIndex::Side::forget() {
    known = 0;
    moving.clear();
    resting.clear();
}

void CrashIndex::Side::takeInJoined(const RefVector<Sprite>& list) {
    if (list.size() < known) forget();  // the lists shrink only inside a check: start afresh
    for (size_t i = known; i < list.size(); ++i) moving.push_back({static_cast<uint32_t>(i), list.at(i), {}});
    known = list.size();
    for (Moving& m : moving) m.box = crashBox(m.boat);
}

void CrashIndex::Side::settle() {
    for (size_t k = 0; k < moving.size();) {
        if (moving[k].boat->getNumberOfRunningActions() != 0) {
            ++k;
            continue;
        }
        resting.insert(moving[k].index, crashBox(moving[k].boat));
        moving[k] = moving.back();
        moving.pop_back();
    }
}

// Every listed boat took part in the check just made and the crashed ones have left, so no two of
// them touch: the still ones can rest at once.
void CrashIndex::Side::rebuild(const RefVector<Sprite>& list) {
    forget();
    for (size_t i = 0; i < list.size(); ++i) {
        Sprite* boat = list.at(i);
        if (boat->getNumberOfRunningActions() != 0)
            moving.push_back({static_cast<uint32_t>(i), boat, crashBox(boat)});
        else
            resting.insert(static_cast<uint32_t>(i), crashBox(boat));
    }
    known = list.size();
}

void CrashIndex::findPairs(const RefVector<Sprite>& h, const RefVector<Sprite>& v, CrashPairs& pairs) {
    h_.takeInJoined(h);
    v_.takeInJoined(v);
    const size_t first = pairs.size();
    for (const Moving& m : h_.moving) {
        for (const Moving& n : v_.moving)
            if (m.box.intersectsRect(n.box)) pairs.push_back({m.index, n.index});
        v_.resting.query(m.box, [&](uint32_t j) { pairs.push_back({m.index, j}); });
    }
    for (const Moving& n : v_.moving)
        h_.resting.query(n.box, [&](uint32_t i) { pairs.push_back({i, n.index}); });
    if (pairs.size() > first) std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(first), pairs.end());
}

void CrashIndex::afterCheck(const RefVector<Sprite>& h, const RefVector<Sprite>& v) {
    auto after = [](Side& side, const RefVector<Sprite>& list) {
        if (list.size() != side.known)
            side.rebuild(list);  // crashed boats left the list and the indices after them shifted
        else
            side.settle();
    };
    after(h_, h);
    after(v_, v);
}

void CrashIndex::wake(Sprite* boat, const RefVector<Sprite>& list, bool horizontal) {
    Side& side = horizontal ? h_ : v_;
    for (const Moving& m : side.moving)
        if (m.boat == boat) return;
    const Rect box = crashBox(boat);
    uint32_t   index = 0;
    auto       isBoat = [&](uint32_t m) { return m < list.size() && list.at(m) == boat; };
    if (side.resting.take(box, isBoat, index)) {
        side.moving.push_back({index, boat, box});
        return;
    }
    // Not resting where its box says: a crashed boat (no longer listed) or one that joined since
    // the last check (taken in as moving anyway). Anything else would mean a resting boat moved;
    // then trust nothing and test every boat at the next check.
    const auto& all = list.data();
    const auto  at = std::find(all.begin(), all.end(), boat);
    if (at != all.end() && static_cast<size_t>(at - all.begin()) < side.known) side.forget();
}

void CrashIndex::reset() {
    h_.forget();
    v_.forget();
}
