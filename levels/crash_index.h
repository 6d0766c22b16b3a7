// The crash check's two ways of finding the touching pairs of a horizontal and a vertical boat list.
//
// CrashIndex is the one a game uses. It remembers, between frames, which boats may move: a boat
// moves only through its actions, and gets actions only when it is spawned or tapped, so a boat
// found without actions keeps its crash box until a tap wakes it. Such resting boats (parked beyond
// the edges, frozen after a crash) sit in a coarse grid of fixed cells, boats with equal boxes
// grouped (a lane parks every boat of one picture on one spot). Only the moving boats are tested:
// against the other list's moving boats and against the resting groups of the cells around them.
// Two resting boats never need a test: after each check no two listed boats touch (touching boats
// are crashed and leave the lists), and neither has moved since.
//
// Costs per frame: the boats that moved or joined since the last frame, times the few groups near
// each; nothing for a resting boat. A crash (boats leave the lists, every index after them shifts)
// rebuilds the index from the lists, once per crashing frame. A tap that wakes a resting boat looks
// it up in its group.
//
// scanAllPairs is the full scan it must match: every box of one list against every box of the
// other, from the boxes as they are now, nothing remembered. Boxes of equal value are tested once
// and their members expanded, so an hour of play (twenty thousand boats, most parked on a few
// spots) stays affordable for the differential test.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/engine.h"

using CrashPairs = std::vector<std::pair<size_t, size_t>>;  // (horizontal, vertical) list indices

// The crash box: 0.8 of the picture, centred, rotation ignored; factors in double precision.
eng::Rect crashBox(const eng::Sprite* boat);

// Every (i, j) with boxesH[i] touching boxesV[j], sorted; appended to pairs.
void scanAllPairs(const std::vector<eng::Rect>& boxesH, const std::vector<eng::Rect>& boxesV,
                  CrashPairs& pairs);

// Resting boats of one list in fixed cells, boats with equal boxes grouped.
class RestingBoats {
public:
    void insert(uint32_t index, const eng::Rect& box);
    // Whether a member of this box's group satisfies isBoat; removes and reports its index.
    template <class IsBoat>
    bool take(const eng::Rect& box, IsBoat&& isBoat, uint32_t& index);
    // Calls hit(index) for every member whose box touches `box`.
    template <class Hit>
    void query(const eng::Rect& box, Hit&& hit) const;
    void clear();
    bool empty() const { return count_ == 0; }

private:
    struct Group {
        eng::Rect             box;
        std::vector<uint32_t> members;  // list indices, in no particular order
    };
    using Cell = std::vector<Group>;
    // Cells of kCell units over [kLow, kLow + kCells * kCell) on both axes; the rest overflows.
    static constexpr float kCell = 256, kLow = -1024;
    static constexpr int   kCells = 16;
    static int             column(float v);  // -1 outside the grid
    Cell&                  cellOf(const eng::Rect& box);
    template <class Visit>
    void visitCells(const eng::Rect& box, Visit&& visit) const;

    std::vector<Cell> cells_ = std::vector<Cell>(static_cast<size_t>(kCells) * kCells);
    Cell              overflow_;
    float             maxW_ = 0, maxH_ = 0;  // largest resting box, widens a query
    size_t            count_ = 0;
};

// The fast crash check of a level: finds the pairs scanAllPairs would find on the same lists.
class CrashIndex {
public:
    // The touching pairs now, sorted; appended to pairs.
    void findPairs(const eng::RefVector<eng::Sprite>& h, const eng::RefVector<eng::Sprite>& v,
                   CrashPairs& pairs);
    // After the crashes of this check: boats that stopped come to rest; a list that lost crashed
    // boats is taken in again.
    void afterCheck(const eng::RefVector<eng::Sprite>& h, const eng::RefVector<eng::Sprite>& v);
    // A tapped boat got new actions: it moves again (no effect on a boat not resting in that list).
    void wake(eng::Sprite* boat, const eng::RefVector<eng::Sprite>& list, bool horizontal);
    // Forget everything: the next check treats every boat as moving (the full scan ran meanwhile).
    void reset();

    size_t movingCount() const { return h_.moving.size() + v_.moving.size(); }

private:
    struct Moving {
        uint32_t     index;  // in the list
        eng::Sprite* boat;
        eng::Rect    box;  // as of the latest check
    };
    // What is known of one list.
    struct Side {
        size_t              known = 0;  // list entries taken in; later ones joined since
        std::vector<Moving> moving;
        RestingBoats        resting;
        void                forget();
        void                takeInJoined(const eng::RefVector<eng::Sprite>& list);
        void                settle();  // moving boats without actions come to rest
        void                rebuild(const eng::RefVector<eng::Sprite>& list);
    };
    Side h_, v_;
};
