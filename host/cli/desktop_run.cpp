// The run's wiring (see desktop_run.h).
#include "host/cli/desktop_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/application.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/store.h"
#include "host/cli/outputs.h"
#include "host/cli/scratch_data.h"
#include "host/cli/startup.h"
#include "host/cli/stop_signals.h"
#include "host/desktop/desktop_share.h"
#include "host/desktop/javaless_share.h"
#include "host/desktop/window_memory.h"
#include "host/loader/jvm.h"

namespace {

// The game library, loaded and with every asset it names in place; the trace open. Returns the
// resource root.
std::string openGame(GameLibrary& game, const Options& o, const std::string& dataDir) {
    std::string error;
    if (!game.open(error)) cannotStart("cannot load the game: " + error);
    std::string assetRoot = checkedAssetRoot(game.assets());
    keepApart(dataDir, assetRoot);
    openTrace(o);
    return assetRoot;
}

// The Java VM (before SDL's signals), or null; Share and More still work without it.
JavaVM* startJavaSide(const Options& o, const std::string& dataDir, const GameLibrary& game) {
    JavaVM* vm = startJava(o, dataDir, game);
    if (!vm) shareWithoutJava(!o.headless, dataDir, game.levelViewQuery());
    catchStopSignals();
    return vm;
}

// The game started on the title, or in the level the command line or the record names.
eng::Application& startGame(GameLibrary& game, JavaVM* vm, const Options& o) {
    std::string       error;
    eng::Application* app = game.start(vm, error);
    if (!app) cannotStart(error);
    app->initGLContextAttrs();
    app->applicationDidFinishLaunching();
    game.setNaiveCollision(o.naiveCollision);
    if (o.level) game.startLevel(o.level);
    return *app;
}

RunPlan plannedRun(Options& o) {
    catchStopSignals();  // before the run makes a temporary folder to remove
    return planRun(o);
}

}  // namespace

DesktopRun::DesktopRun(Options& o)
    : o_(o),
      plan_(plannedRun(o)),
      assetRoot_(openGame(game_, o, plan_.dataDir)),
      vm_(startJavaSide(o, plan_.dataDir, game_)),
      platform_(useEngine(openPlatform(o, assetRoot_), plan_.dataDir, assetRoot_)),
      recorder_(runHeader(o, vm_ != nullptr)),
      app_(startGame(game_, vm_, o)),
      runner_(app_, platform_, o.headless, {o.seconds, o.frames}),
      player_(std::move(plan_.script), o.script, runner_, platform_),
      spawns_(game_.levelViewQuery()),
      bot_(game_.levelViewQuery()),
      keyPlay_(game_.levelViewQuery()),
      history_(eng::StoreFile::path()),
#ifndef __EMSCRIPTEN__
      toWorld_(plan_.dataDir, o.server),
#endif
      games_(game_, recorder_, history_, runner_),
      controls_(runner_) {
    if (plan_.recordedJava == 1 && !vm_ && !o.noJava)
        fprintf(stderr,
                "skerrow: %s: recorded with Java, played without it; it may not play as it was recorded\n",
                o.watching() ? "the kept record" : quoteForMessage(o.script).c_str());
    if (!o.headless) watchWindow(&platform_, playerDataDir(o), o.verbose);
    wireHistory();
    wireSteps();
}

void DesktopRun::wireHistory() {
#ifndef __EMSCRIPTEN__
    // The store's log goes into the file on the history's thread, never in a frame.
    if (eng::UserDefault::getInstance()->isPersistent()) {
        eng::StoreFile::setCheckpointsElsewhere(true);
        history_.startCheckpoints();
    }
    history_.onKept = [this](const GameRow& g, PlayedBy who) { toWorld_.offer(g, who); };
#endif
    recorder_.attach(runner_);
    if (o_.watching() && !o_.headless)
        controls_.take(plan_.watchStart, plan_.watchEnd);
    else
        keyPlay_.attach(runner_, player_);
    spawns_.frame();
    if (plan_.keepHistory) games_.frame();
}

void DesktopRun::wireSteps() {
    // What the Java side tells (a share saved, a link that failed) comes at a step a script decides.
    const bool sameEveryRun = o_.headless || !o_.script.empty() || o_.watching();
    runner_.beforeInput = [this, sameEveryRun] {
        if (stopAsked()) runner_.quit();
        deliverJavaNotices(runner_.steps(), sameEveryRun);
        player_.runDue(runner_.time());
    };
    if (o_.autoplay) runner_.beforeStep = [this] { bot_.frame(runner_); };
    runner_.afterStep = [this] {
        spawns_.frame();
        if (plan_.keepHistory) games_.frame();
        controls_.frame();
        keyPlay_.frame();
    };
    controls_.catchUp(platform_);
}

// What waits for the disk (a store locked by another program, a full disk) and a share's copy
// still under way get a last chance, bounded: the settings first (the high scores), then the
// share and the queued games (each on a thread of its own), kExitSeconds in all.
void DesktopRun::keepWhatWaits() {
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
    history_.finish(left());
}

// A record is a script: one that --script would refuse is not written as if it could be replayed.
bool DesktopRun::saveRecord() {
    const std::string text = recordScript(recorder_.header(), recorder_.inputs(), runner_.steps());
    if (const std::string tooLong = scriptBoundsProblem(text); !tooLong.empty()) {
        outputFailed("--record: " + o_.record + ": the run cannot be replayed: " + tooLong);
        return false;
    }
    return saveText(o_.record, text, "--record:");
}

bool DesktopRun::writeOutputs() {
    eng::Trace::setTime(runner_.time());
    bool written = player_.outputsOk() && frameStats_.finish(runner_, platform_);
    if (!o_.screenshot.empty()) written &= saveScreenshot(platform_, o_.screenshot, "--screenshot:");
    if (!o_.dump.empty()) written &= saveDump(o_.dump, "--dump:");
    if (!o_.record.empty()) written &= saveRecord();
    if (o_.autoplay) bot_.report(runner_.time());
    return written;
}

void DesktopRun::playToTheEnd() {
    frameStats_.start();
    runner_.run();
    keepWhatWaits();
#ifndef __EMSCRIPTEN__
    toWorld_.finish(2);
#endif
    bool written = writeOutputs();
    written &= closeTrace();
    keepWindow();
    // The process ends here as it does on the phone: the application object lives to the end.
    eng::director::shutdown();
    if (vm_) stopJavaVm(vm_);  // lets a share still under way finish its copy
    removeScratchDataDir();
    written &= flushStandardOutput();
    _exit(written ? 0 : kOutputFailed);
}
