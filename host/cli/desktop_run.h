// One run of the desktop program, from its data folder to its last output: the game library and
// its assets, the Java side, the window or off-screen surface, the game, and around the frame loop
// what only a desktop program has (the script, the bot, the keyboard's player, the spawn trace, the run's
// record and game history, the world board's submissions, a watched game's controls).
//
// The members are built in the order they are declared, each from the ones before it, so the
// class reads as the run's start-up steps; a step that cannot be done prints one line and exits
// (startup.h says with which status).
//
//   DesktopRun run(options);
//   run.playToTheEnd();   // never returns: the process ends with the run's status
#pragma once

#include <jni.h>

#include <string>

#include "engine/internal/frame_runner.h"
#include "host/cli/frame_stats.h"
#include "host/cli/options.h"
#include "host/drivers/autoplay.h"
#include "host/drivers/key_play.h"
#include "host/drivers/script_player.h"
#include "host/drivers/spawn_trace.h"
#include "host/history/game_history.h"
#include "host/history/game_tracker.h"
#include "host/history/replay.h"
#include "host/history/watch_controls.h"
#include "host/loader/game_library.h"
#include "proto/run_record.h"
#include "proto/script.h"
#ifndef __EMSCRIPTEN__
#include "host/world/auto_submit.h"
#endif

namespace eng {
class Application;
class Platform;
}  // namespace eng

class DesktopRun {
public:
    explicit DesktopRun(Options& o);
    DesktopRun(const DesktopRun&) = delete;
    DesktopRun& operator=(const DesktopRun&) = delete;

    // Steps until the run ends, whichever way it ends (its limit, a script's quit, the window
    // closed, the title's back key, SIGINT, SIGTERM or SIGHUP), writes what the command line asked
    // for and ends the process: 0, or kOutputFailed when an output could not be written.
    [[noreturn]] void playToTheEnd();

private:
    void wireHistory();
    void wireSteps();
    void keepWhatWaits();
    bool writeOutputs();
    bool saveRecord();

    Options&          o_;
    RunPlan           plan_;       // the script, the data folder, what this run keeps
    GameLibrary       game_;       // loaded by name, as the phone's loader does
    std::string       assetRoot_;  // checked whole before any window opens
    JavaVM*           vm_;         // null without Java
    eng::Platform&    platform_;   // owned by the engine
    RunRecorder       recorder_;   // the settings as the run finds them
    eng::Application& app_;        // lives to the process's end, as on the phone
    eng::FrameRunner  runner_;
    ScriptPlayer      player_;
    SpawnTrace        spawns_;
    Autoplay          bot_;
    KeyPlay           keyPlay_;  // a level from the keyboard or a gamepad
    GameHistory       history_;
#ifndef __EMSCRIPTEN__
    world::AutoSubmit toWorld_;  // --submit-every-game on: each finished game, off the frame
#endif
    GameTracker   games_;
    WatchControls controls_;
    FrameStats    frameStats_;
};
