// The machinery every level shares: set-up, lanes and boats, taps, the crash check, scoring, the
// game-over board, replay, sharing and advertisements.
//
// A level class (level1 … level5) derives from LevelLayer and brings only data: a LevelSpec with its
// background, high-score key, sounds, crossing times and a table of lanes (tag, kind, offset, boat
// pictures). The lanes' state (the current crossing, a tapped boat's exit, the pictures of the
// lane's latest boat) lives here, one entry per lane in the table's order. A difference between
// levels is a difference in those tables, never in copied code.
//
// Costs: a tap walks `targets` once. The crash check finds exactly the pairs a full scan of every
// horizontal boat against every vertical boat would find, in the same order, at the cost of the
// boats that move (crash_index.h): boats parked at the end of their lane stay in the lists for the
// whole game and cost nothing per frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "app/scene_kit.h"
#include "engine/engine.h"
#include "levels/crash_index.h"

enum class LaneKind { West, East, North, South };

// Where a lane runs, its offset L: a y for horizontal kinds, an x for vertical ones. From the
// background's size S across the lane (H for horizontal kinds, W for vertical ones) and the visible
// origin o on that axis: S × 0.5 + o + shift; or, for the lanes spread over level 5's width,
// (S × 0.0833) × step + shift in double precision and without the origin (0.0833 is that decimal,
// not a twelfth).
struct LaneOffset {
    float  shift = 0;
    double step = 0;  // 0: from the middle
};
constexpr LaneOffset fromMiddle(float shift) { return {shift, 0}; }
constexpr LaneOffset spread(double step, float shift) { return {shift, step}; }

// One lane of a level.
struct LaneSpec {
    int        tag;            // laneTag carried by every boat of the lane
    LaneKind   kind;           // which edge it enters from
    LaneOffset offset;         // where it runs
    int        pictures = 16;  // boat pictures are drawn from 1 … pictures
};

// Everything that makes one level differ from another.
struct LevelSpec {
    int         number;                       // 1 to 5
    const char* name;                         // scene name, e.g. "level1"
    const char* background;                   // background picture
    const char* highScoreKey;                 // store key of the level's high score
    int32_t GameApp::*highScore;              // the level's high-score field in the shared context
    const char*       tapSound;               // played once per tapped boat
    const char*       replaySound;            // the restart button's click
    int               timeModulus, timeBase;  // crossing time = (r mod timeModulus) + timeBase seconds
    bool              interstitials;          // the board asks for interstitial advertisements
    bool              stopsLastTarget;        // a crash also stops the boat spawned last (level 3)
    std::span<const LaneSpec> lanes;          // in the level's lane order
    std::span<const int>      startOrder;     // the lanes set-up starts, by tag, in that order
    eng::Scene* (*scene)();                   // a new scene of this level (for restart)
};

constexpr size_t kImageNameSize = 120;
constexpr size_t kMostLanes = 8;

class LevelLayer : public eng::LayerColor {
public:
    ~LevelLayer() override;

    // The touch-began handler: sends every boat under the touch off its lane. Claims every touch.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event);
    // Per frame: finds touching horizontal–vertical pairs and sets the crash going.
    void collision(float dt);
    // The end of a tapped boat's exit: 100 points, and the high score when reached.
    void scoreIncrement(eng::Node* boat);
    // The game-over board, 1.5 s after a crash.
    void GameOver(float dt);
    // The board's buttons.
    void replay(eng::Ref* sender);
    void share(eng::Ref* sender);
    // One second after the board: the follow-up advertisement request.
    void delayAds(float dt);
    // A desktop keyboard: P and Space press the pause button, M the sound button, Enter and R the
    // newest board's restart button, Escape the pause button in play and the board's menu button
    // (back to the level select) once the board shows; each only when a tap on that button would
    // press it. The phone's back and menu keys mean nothing in a level.
    void onKeyReleased(eng::KeyCode code, eng::Event* event);
    // The window lost the focus: a level in play pauses as its pause button would, without the
    // click; a paused or crashed level is left as it is.
    void loseFocus();

    void onExit() override;

    // Crash check strategy, for tests and benchmarks: the full scan of every pair, or the fast one.
    static void setNaiveCollision(bool naive);

    // The lanes' spawn methods put the lane's next boat on its way; their respawn methods run when
    // a lane's boat reaches its end point. The four lanes every level has are tags 1 to 4; level
    // 3, 4 and 5 name their own.
    void addTargetWest() { spawnLane(1); }
    void addTargetEast() { spawnLane(2); }
    void addTargetNorth() { spawnLane(3); }
    void addTargetSouth() { spawnLane(4); }
    void west() { addTargetWest(); }
    void east() { addTargetEast(); }
    void north() { addTargetNorth(); }
    void south() { addTargetSouth(); }

    // What the program's observers read of the level between steps (app/exports.h): its table,
    // every boat in spawn order, the boats under way (with running actions, in no particular order)
    // and whether the board shows. Boats join the list under way as they spawn or are tapped and
    // leave it at the end of each frame's crash check once they are at rest, so it costs what
    // moves.
    const LevelSpec&                 spec() const { return *spec_; }
    const std::vector<eng::Sprite*>& spawned() const { return spawned_.data(); }
    const std::vector<eng::Sprite*>& boatsUnderWay() const { return underWay_; }
    bool                             boardShown() const { return boardShown_; }

    // Level fields shared by every level. Nodes and actions are held by handles; the lists retain
    // their boats.
    eng::RefPtr<eng::Sprite>    background;
    eng::RefVector<eng::Sprite> targets;            // spawned and not yet tapped
    eng::RefVector<eng::Sprite> targetsHorizontal;  // every boat of a horizontal lane, in spawn order
    eng::RefVector<eng::Sprite> targetsVertical;    // every boat of a vertical lane, in spawn order
    eng::Size                   visibleSize;
    eng::Vec2                   origin;
    eng::RefPtr<eng::Sprite>    checkHorizontal;  // the pair under test in the scan
    eng::RefPtr<eng::Sprite>    checkVertical;
    eng::RefPtr<eng::Action>    scoreCallback;  // made at each touch
    float                       bgWidth = 0, bgHeight = 0;
    eng::RefPtr<eng::Sprite>    crashedVertical;  // cursors over one pass's crashed boats
    eng::RefPtr<eng::Sprite>    crashedHorizontal;
    eng::RefPtr<eng::Sprite>    scoreBackground;
    eng::RefPtr<eng::Label>     scoreLabel;
    bool                        crashed = false;
    int32_t                     score = 0;
    GameApp*                    app = nullptr;
    eng::RefPtr<eng::Label>     highScoreLabel;
    eng::RefPtr<eng::Sprite>    labelBackground;

protected:
    LevelLayer() = default;
    // Set-up: builds the level from its table and starts its lanes in the table's start order.
    bool setUp(const LevelSpec& spec);
    // Spawns the next boat of the lane with this tag (the body of every addTarget… method).
    void spawnLane(int tag);

private:
    // One lane's state: the current crossing, the exit of the lane's latest tapped boat, and the
    // picture of the lane's latest boat, twice: a crashed boat of the lane is re-textured from the
    // second, whichever boat of the lane spawned last.
    struct LaneState {
        eng::RefPtr<eng::Action> move;
        eng::RefPtr<eng::Action> exit;
        char                     image[kImageNameSize] = {};
        char                     crashImage[kImageNameSize] = {};
    };

    int                 laneIndex(int tag) const;  // in the table; tags are unique within a level
    int                 laneIndex(int tag, bool horizontal) const;
    eng::Vec2           startPoint(const LaneSpec& lane, eng::Sprite* boat) const;
    eng::Vec2           endPoint(const LaneSpec& lane, float ox, float oy) const;
    void                respawn(int tag);  // the end of a lane's crossing or of a tapped boat's exit
    void                findTouchingPairs(CrashPairs& pairs);
    void                findTouchingPairsNaive(CrashPairs& pairs);
    void                endScan();  // the scan's cursors end on the last pair it tested
    void                hideHeadsUpDisplay();
    void                crashBoats(const std::vector<eng::Sprite*>& boats, bool horizontal);
    eng::MenuItemImage* addBoardButton(const char* image, eng::Vec2 at,
                                       const eng::MenuItemImage::Callback& cb, bool menuCarriesPosition);

    const LevelSpec*                      spec_ = nullptr;
    std::array<LaneState, kMostLanes>     lanes_{};        // one per lane of the table, in its order
    eng::RefPtr<eng::Sprite>              lastTarget_;     // the boat spawned last on any lane
    eng::RefVector<eng::Sprite>           spawned_;        // every boat, in spawn order
    std::vector<eng::Sprite*>             underWay_;       // spawned or tapped; some may be at rest
    eng::RefPtr<eng::MenuItemImage>       ownHomeButton_;  // to clear the shared context on leaving
    eng::RefPtr<eng::Label>               ownBoardLabel_;
    std::array<eng::RefPtr<eng::Menu>, 4> ownHolders_{};  // home, menu, pause and sound menus
    bool                                  boardShown_ = false;
    eng::RefPtr<eng::Menu>                boardRestart_;   // the newest board's restart and menu buttons
    eng::RefPtr<eng::Menu>                boardMenu_;      // (in menus of their own; on top)
    CrashIndex                            crashIndex_;     // the fast crash check's memory
    CrashPairs                            pairs_;          // this frame's touching pairs
    std::vector<eng::Rect>                scanH_, scanV_;  // the full scan's boxes
};
