// The `skerrow` program: the game on a desktop window, or headless for tests, bots and demos.
//
// It reads the command line, starts a Java VM for the bridge, loads the game library by name (as
// the phone's loader does) and hands the frame loop to the engine; around the loop it keeps what
// only a desktop program has: the script, the bot, the spawn trace, the run's record and game
// history, replays and the run's output files.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "engine/director.h"
#include "engine/frame_runner.h"
#include "engine/platform.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "host/cli/frame_stats.h"
#include "host/cli/outputs.h"
#include "host/cli/scratch_data.h"
#include "host/cli/startup.h"
#include "host/drivers/autoplay.h"
#include "host/drivers/spawn_trace.h"
#include "host/history/game_history.h"
#include "host/history/game_tracker.h"
#include "host/history/replay.h"
#include "host/history/run_record.h"
#include "host/history/scores.h"
#include "host/history/watch_controls.h"
#include "host/loader/game_library.h"
#include "host/loader/jvm.h"

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    if (o.scores) return runScores(o);
    RunPlan           plan = planRun(o);
    const std::string dataDir = plan.dataDir;
    const std::string assetRoot = checkedAssetRoot();
    openTrace(o);

    GameLibrary game;
    std::string error;
    if (!game.open(error)) cannotStart("cannot load the game: " + error);
    JavaVM*           vm = startJava(o, dataDir, game.moreLink());  // before SDL's signals
    eng::Platform&    platform = useEngine(openPlatform(o, assetRoot), dataDir, assetRoot);
    RunRecorder       recorder(runHeader(o, vm != nullptr));  // the settings as the run finds them
    eng::Application* app = game.start(vm, error);
    if (!app) cannotStart(error);
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    game.setNaiveCollision(o.naiveCollision);
    if (o.level) game.startLevel(o.level);

    eng::FrameRunner runner(*app, platform, o.headless, {o.seconds, o.frames});
    ScriptPlayer     player(std::move(plan.script), o.script, runner, platform);
    SpawnTrace       spawns;
    Autoplay         bot;
    GameHistory      history(eng::UserDefault::path());
    GameTracker      games(game, recorder, history, runner);
    WatchControls    controls(runner);
    recorder.attach(runner);
    if (o.watching() && !o.headless) controls.take(plan.watchStart, plan.watchEnd);
    spawns.frame();
    if (plan.keepHistory) games.frame();
    runner.beforeInput = [&] { player.runDue(runner.time()); };
    if (o.autoplay) runner.beforeStep = [&] { bot.frame(runner); };
    runner.afterStep = [&] {
        spawns.frame();
        if (plan.keepHistory) games.frame();
    };
    controls.catchUp(platform);
    FrameStats frameStats;
    frameStats.start();
    runner.run();
    history.finish();

    eng::Trace::setTime(runner.time());
    bool written = player.outputsOk() && frameStats.finish(runner, platform);
    if (!o.screenshot.empty()) written &= saveScreenshot(platform, o.screenshot, "--screenshot:");
    if (!o.dump.empty()) written &= saveDump(o.dump, "--dump:");
    if (!o.record.empty())
        written &= saveText(o.record, recordScript(recorder.header(), recorder.inputs(), runner.steps()),
                            "--record:");
    if (o.autoplay) bot.report(runner.time());
    written &= closeTrace();
    // The process ends here as it does on the phone: the application object lives to the end.
    eng::Director::getInstance()->shutdown();
    if (vm) stopJavaVm(vm);  // lets a share still under way finish its copy
    removeScratchDataDir();
    written &= flushStandardOutput();
    _exit(written ? 0 : kOutputFailed);
}
