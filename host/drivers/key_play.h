// Playing a level without a pointer: the keyboard (and a gamepad, whose X, Y, shoulders and A the
// backend turns into these keys) highlights a boat and taps it.
//
// While a level is in play (not paused, no crash, no board, no fade), Tab, Right and Down move a
// highlight over the boats crossing the harbour, nearest to a crash first (the moment each would
// meet a boat of the other direction if left alone, harbour.h; boats that meet none after, nearest
// the middle first); Shift+Tab, Left and Up go back. Enter taps the highlighted boat through the
// program's tap, at the boat's place, so the run's record holds a tap as a click would have made it
// (and --record, the history and --watch replay it exactly); the keys themselves never reach the
// game, nor the record. Once used, the highlight goes on to the most pressing boat when its own is
// tapped or leaves. Elsewhere (menus, a paused level, the board) the keys are the keyboard focus's
// as before, and the gamepad's d-pad and stick move that focus (key_focus.h).
//
// The highlight is the engine's (highlight.h): drawn over the frame, never a node, never traced.
// Costs: the level's view each step; the boats' paths are compared only on a key or when the
// highlighted boat is gone.
#pragma once

#include <set>
#include <vector>

#include "engine/internal/frame_runner.h"
#include "host/drivers/harbour.h"
#include "host/drivers/script_player.h"
#include "host/loader/game_library.h"

class KeyPlay {
public:
    explicit KeyPlay(GameLibrary::LevelViewQuery levelView) : levelView_(levelView) {}
    // Takes the window's keys that act on boats (FrameRunner::interceptInput), and a script's
    // window keys (keydown, keyup) the same way.
    void attach(eng::FrameRunner& runner, ScriptPlayer& script);
    // A window event on its way to the game: true when it was a key for the boats, taken here.
    bool intercept(const eng::InputEvent& e);
    // After each step: the gamepad's share of the focus, and the highlight kept on a boat in play.
    void frame();

private:
    bool                     inPlay(SkerrowLevelView& level) const;
    std::vector<HarbourBoat> ranked(const SkerrowLevelView& level);  // nearest to a crash first
    void                     cycle(const SkerrowLevelView& level, int by);
    void                     tapHighlighted(const SkerrowLevelView& level);

    GameLibrary::LevelViewQuery levelView_;
    eng::FrameRunner*           runner_ = nullptr;
    long                        levelId_ = 0;   // the level whose boats the highlight is on
    bool                        used_ = false;  // the highlight was asked for in this level
    std::set<int>               held_;          // keys whose press was taken: their release too
    std::vector<eng::Sprite*>   movers_;        // scratch, kept for its capacity
    std::vector<HarbourBoat>    boats_;         // scratch
};
