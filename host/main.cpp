// The `skerrow` program: the game on a desktop window, or headless for tests, bots and demos.
//
// It reads the command line and either answers from the player's history or the world board
// (--scores, --submit, --world) or plays a run (host/cli/desktop_run.h): the game library loaded
// by name (as the phone's loader does), a Java VM for the bridge, and the frame loop handed to the
// engine, with what only a desktop program keeps around it.
#include "engine/log.h"
#include "host/cli/desktop_run.h"
#include "host/cli/options.h"
#include "host/history/scores.h"
#ifndef __EMSCRIPTEN__
#include "host/world/world_commands.h"
#endif

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    eng::setLogToStderr(o.verbose);  // a player's terminal shows only what is meant for the player
    if (o.scores) return runScores(o);
#ifndef __EMSCRIPTEN__
    if (o.worldCommand()) return world::runWorldCommand(o);
#endif
    DesktopRun run(o);
    run.playToTheEnd();
}
