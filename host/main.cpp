// The `skerrow` program: the game on a desktop window, or headless for tests, bots and demos.
//
// It reads the command line, starts a Java VM for the bridge, loads the game library by name (as
// the phone's loader does) and hands the frame loop to the engine; around the loop it keeps what
// only a desktop program has: the script, the bot, the spawn trace, the run's record and game
// history, replays and the run's output files.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/process_end.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/log.h"
#include "engine/store.h"
#include "host/cli/frame_stats.h"
#include "host/cli/outputs.h"
#include "host/cli/scratch_data.h"
#include "host/cli/startup.h"
#include "host/desktop/desktop_share.h"
#include "host/desktop/javaless_share.h"
#include "host/desktop/window_memory.h"
#include "host/drivers/autoplay.h"
#include "host/drivers/script_player.h"
#include "host/drivers/spawn_trace.h"
#include "host/history/game_history.h"
#include "host/history/game_tracker.h"
#include "host/history/replay.h"
#include "host/history/scores.h"
#include "host/history/watch_controls.h"
#include "host/loader/game_library.h"
#include "host/loader/jvm.h"
#include "host/world/auto_submit.h"
#include "host/world/world_commands.h"
#include "proto/run_record.h"

namespace {

GameHistory* keeping = nullptr;  // the run's history, for an end the game asks for

// What waits for the disk (a store locked by another program, a full disk) and a share's copy
// still under way get a last chance, bounded: the settings first (the high scores), then the
// share and the queued games (each on a thread of its own), kExitSeconds in all.
void keepWhatWaits() {
    if (!keeping) return;
    const auto        start = std::chrono::steady_clock::now();
    const std::string unsaved = eng::StoreFile::finish(kExitSeconds / 2);
    if (!unsaved.empty())
        fprintf(stderr, "skerrow: %s could not be written before the end; not saved: %s\n",
                eng::StoreFile::path().c_str(), unsaved.c_str());
    auto left = [&] {
        return kExitSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (!finishJavaWork(left()))
        fprintf(stderr, "skerrow: a share was still being copied when the program ended\n");
    keeping->finish(left());
    keeping = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    eng::setLogToStderr(o.verbose);  // a player's terminal shows only what is meant for the player
    if (o.scores) return runScores(o);
#ifndef __EMSCRIPTEN__
    if (o.worldCommand()) return world::runWorldCommand(o);
#endif
    RunPlan           plan = planRun(o);
    const std::string dataDir = plan.dataDir;
    GameLibrary       game;
    std::string       error;
    if (!game.open(error)) cannotStart("cannot load the game: " + error);
    const std::string assetRoot = checkedAssetRoot(game.assets());
    keepApart(dataDir, assetRoot);
    openTrace(o);

    JavaVM* vm = startJava(o, dataDir, game);                                // before SDL's signals
    if (!vm) shareWithoutJava(!o.headless, dataDir, game.levelViewQuery());  // Share and More still work
    eng::Platform& platform = useEngine(openPlatform(o, assetRoot), dataDir, assetRoot);
    RunRecorder    recorder(runHeader(o, vm != nullptr));  // the settings as the run finds them
    // The game's back key on the title ends the process at once, as on the phone, once what the
    // player has earned is written.
    if (!o.headless) watchWindow(&platform, playerDataDir(o), o.verbose);
    eng::process::setEnd([](int status) {
        keepWhatWaits();
        keepWindow();
        exit(status);
    });
    eng::Application* app = game.start(vm, error);
    if (!app) cannotStart(error);
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    game.setNaiveCollision(o.naiveCollision);
    if (o.level) game.startLevel(o.level);

    eng::FrameRunner runner(*app, platform, o.headless, {o.seconds, o.frames});
    ScriptPlayer     player(std::move(plan.script), o.script, runner, platform);
    SpawnTrace       spawns(game.levelViewQuery());
    Autoplay         bot(game.levelViewQuery());
    GameHistory      history(eng::StoreFile::path());
    keeping = &history;
#ifndef __EMSCRIPTEN__
    // The store's log goes into the file on the history's thread, never in a frame.
    if (eng::UserDefault::getInstance()->isPersistent()) {
        eng::StoreFile::setCheckpointsElsewhere(true);
        history.startCheckpoints();
    }
#endif
#ifndef __EMSCRIPTEN__
    world::AutoSubmit toWorld(dataDir,
                              o.server);  // --submit-every-game on: each finished game, off the frame
    history.onKept = [&toWorld](const GameRow& g, PlayedBy who) { toWorld.offer(g, who); };
#endif
    GameTracker   games(game, recorder, history, runner);
    WatchControls controls(runner);
    recorder.attach(runner);
    if (o.watching() && !o.headless) controls.take(plan.watchStart, plan.watchEnd);
    spawns.frame();
    if (plan.keepHistory) games.frame();
    // What the Java side tells (a share saved, a link that failed) comes at a step a script decides.
    const bool sameEveryRun = o.headless || !o.script.empty() || o.watching();
    runner.beforeInput = [&] {
        deliverJavaNotices(runner.steps(), sameEveryRun);
        player.runDue(runner.time());
    };
    if (o.autoplay) runner.beforeStep = [&] { bot.frame(runner); };
    runner.afterStep = [&] {
        spawns.frame();
        if (plan.keepHistory) games.frame();
        controls.frame();
    };
    controls.catchUp(platform);
    FrameStats frameStats;
    frameStats.start();
    runner.run();
    keepWhatWaits();
#ifndef __EMSCRIPTEN__
    toWorld.finish(2);
#endif

    eng::Trace::setTime(runner.time());
    bool written = player.outputsOk() && frameStats.finish(runner, platform);
    if (!o.screenshot.empty()) written &= saveScreenshot(platform, o.screenshot, "--screenshot:");
    if (!o.dump.empty()) written &= saveDump(o.dump, "--dump:");
    if (!o.record.empty())
        written &= saveText(o.record, recordScript(recorder.header(), recorder.inputs(), runner.steps()),
                            "--record:");
    if (o.autoplay) bot.report(runner.time());
    written &= closeTrace();
    keepWindow();
    // The process ends here as it does on the phone: the application object lives to the end.
    eng::director::shutdown();
    if (vm) stopJavaVm(vm);  // lets a share still under way finish its copy
    removeScratchDataDir();
    written &= flushStandardOutput();
    _exit(written ? 0 : kOutputFailed);
}
