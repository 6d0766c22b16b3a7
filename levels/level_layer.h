// The machinery every level shares: set-up, lanes and boats, taps, the crash check, scoring, the
// game-over board, replay, sharing and advertisements.
//
// A level class (level1 … level5) derives from LevelLayer and brings its own data: a LevelConfig
// (background, high-score key, sounds, crossing times) and a table of lanes whose state lives in
// the level's own named fields (moveWest, exitWest, westImage …). A difference between levels is
// a difference in those tables, never in copied code.
//
// Costs: a tap walks `targets` once. The crash check finds exactly the pairs a full scan of every
// horizontal boat against every vertical boat would find, in the same order, at the cost of the
// boats that move (crash_index.h): boats parked at the end of their lane stay in the lists for the
// whole game and cost nothing per frame.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "app/scene_kit.h"
#include "engine/engine.h"
#include "levels/crash_index.h"

enum class LaneKind { West, East, North, South };

// One lane of a level: where it runs, and which of the level's fields hold its state.
struct Lane {
    int      tag = 0;  // laneTag carried by every boat of the lane
    LaneKind kind = LaneKind::West;
    float (*offset)(float W, float H, float ox,
                    float oy) = nullptr;         // y of a horizontal lane, x of a vertical one
    int                   pictureCount = 16;     // boat pictures are drawn from 1 … pictureCount
    eng::Action**         move = nullptr;        // the level's move field of this lane
    eng::Action**         exit = nullptr;        // the level's exit field of this lane
    char*                 image = nullptr;       // the level's image buffer (kImageNameSize bytes)
    char*                 crashImage = nullptr;  // the level's crash-image buffer
    std::function<void()> respawn;               // the level's respawn method of this lane
};

constexpr size_t kImageNameSize = 120;

// What makes one level differ from another, besides its lanes.
struct LevelConfig {
    const char* name;                         // scene name, e.g. "level1"
    const char* background;                   // background picture
    const char* highScoreKey;                 // store key of the level's high score
    int32_t GameApp::*highScore;              // the level's high-score field in the shared context
    const char*       tapSound;               // played once per tapped boat
    const char*       replaySound;            // the restart button's click
    int               timeModulus, timeBase;  // crossing time = (r mod timeModulus) + timeBase seconds
    bool              interstitials;          // the board asks for interstitial advertisements
    eng::Scene* (*scene)();                   // a new scene of this level (for restart)
};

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

    // The four lanes every level has (tags 1 to 4). Spawn methods put the lane's next boat on its
    // way; respawn methods run when a lane's boat reaches its end point.
    void addTargetWest() { spawnLane(1); }
    void addTargetEast() { spawnLane(2); }
    void addTargetNorth() { spawnLane(3); }
    void addTargetSouth() { spawnLane(4); }
    void west() { addTargetWest(); }
    void east() { addTargetEast(); }
    void north() { addTargetNorth(); }
    void south() { addTargetSouth(); }

    // Level fields shared by every level.
    eng::Sprite*                background = nullptr;
    eng::RefVector<eng::Sprite> targets;            // spawned and not yet tapped
    eng::RefVector<eng::Sprite> targetsHorizontal;  // every boat of a horizontal lane, in spawn order
    eng::RefVector<eng::Sprite> targetsVertical;    // every boat of a vertical lane, in spawn order
    eng::Size                   visibleSize;
    eng::Vec2                   origin;
    eng::Sprite*                checkHorizontal = nullptr;  // the pair under test in the scan
    eng::Sprite*                checkVertical = nullptr;
    eng::Action*                scoreCallback = nullptr;  // made at each touch
    float                       bgWidth = 0, bgHeight = 0;
    eng::Sprite*                crashedVertical = nullptr;  // cursors over one pass's crashed boats
    eng::Sprite*                crashedHorizontal = nullptr;
    eng::Sprite*                scoreBackground = nullptr;
    eng::Label*                 scoreLabel = nullptr;
    bool                        crashed = false;
    int32_t                     score = 0;
    GameApp*                    app = nullptr;
    eng::Label*                 highScoreLabel = nullptr;
    eng::Sprite*                labelBackground = nullptr;

    // State of the four common lanes: the current crossing, the exit of a tapped boat, and the
    // picture of the lane's latest boat (twice: the crash re-texture reads the second).
    eng::Action* moveWest = nullptr;
    eng::Action* moveEast = nullptr;
    eng::Action* moveNorth = nullptr;
    eng::Action* moveSouth = nullptr;
    eng::Action* exitWest = nullptr;
    eng::Action* exitEast = nullptr;
    eng::Action* exitNorth = nullptr;
    eng::Action* exitSouth = nullptr;
    char         westImage[kImageNameSize] = {};
    char         eastImage[kImageNameSize] = {};
    char         northImage[kImageNameSize] = {};
    char         southImage[kImageNameSize] = {};
    char         westCrashImage[kImageNameSize] = {};
    char         eastCrashImage[kImageNameSize] = {};
    char         northCrashImage[kImageNameSize] = {};
    char         southCrashImage[kImageNameSize] = {};

protected:
    LevelLayer() = default;
    // Set-up: builds the level from its config and lanes; startLanes calls the spawn methods in
    // the level's order. lastTarget: level 3's field for the newest boat, else null.
    bool setUp(const LevelConfig& config, std::vector<Lane> lanes, const std::function<void()>& startLanes,
               eng::Sprite** lastTarget = nullptr);
    // Spawns the next boat of the lane with this tag (the body of every addTarget… method).
    void spawnLane(int tag);

private:
    const Lane*         laneForTag(int tag) const;  // tags are unique within a level
    const Lane*         laneForTag(int tag, bool horizontal) const;
    eng::Vec2           startPoint(const Lane& lane, eng::Sprite* boat) const;
    eng::Vec2           endPoint(const Lane& lane, float ox, float oy) const;
    void                findTouchingPairs(CrashPairs& pairs);
    void                findTouchingPairsNaive(CrashPairs& pairs);
    void                endScan();  // the scan's cursors end on the last pair it tested
    void                hideHeadsUpDisplay();
    void                crashBoats(const std::vector<eng::Sprite*>& boats, bool horizontal);
    eng::MenuItemImage* addBoardButton(const char* image, eng::Vec2 at,
                                       const eng::MenuItemImage::Callback& cb, bool menuCarriesPosition);

    const LevelConfig*        config_ = nullptr;
    std::vector<Lane>         lanes_;
    eng::Sprite**             lastTarget_ = nullptr;
    eng::MenuItemImage*       ownHomeButton_ = nullptr;  // to clear the shared context on leaving
    eng::Label*               ownBoardLabel_ = nullptr;
    std::array<eng::Menu*, 4> ownHolders_{};            // home, menu, pause and sound menus
    eng::Menu*                boardRestart_ = nullptr;  // the newest board's restart and menu buttons
    eng::Menu*                boardMenu_ = nullptr;     // (in menus of their own; on top)
    CrashIndex                crashIndex_;              // the fast crash check's memory
    CrashPairs                pairs_;                   // this frame's touching pairs
    std::vector<eng::Rect>    scanH_, scanV_;           // the full scan's boxes
};
