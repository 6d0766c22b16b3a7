// The page's games for the world board.
#include "web/web_world.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/internal/frame_runner.h"
#include "host/drivers/script_player.h"
#include "host/history/game_history.h"
#include "host/history/game_tracker.h"
#include "host/loader/game_library.h"
#include "proto/record_decoder.h"
#include "proto/run_record.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

EM_JS(void, js_world_kept, (const char* bytes, int size, int level, int score), {
    if (window.skerrowWorld) window.skerrowWorld.kept(HEAPU8.slice(bytes, bytes + size), level, score);
});
EM_JS(void, js_world_watch, (const char* what), {
    if (window.skerrowWorld) window.skerrowWorld.watching(UTF8ToString(what));
});

namespace webworld {
namespace {

const char* kWatched = "/watch.rec";

struct Recording {
    std::vector<std::pair<std::string, long long>> settings;  // the player's settings as the run starts
    std::unique_ptr<RunRecorder>                   recorder;
    std::unique_ptr<GameHistory>                   history;
    std::unique_ptr<GameTracker>                   tracker;
    std::unique_ptr<ScriptPlayer>                  player;  // a watched game
    KeptRecord                                     watched;
    bool                                           watching = false, decoded = false;
    std::string                                    refused;
};

Recording& state() {
    static Recording r;  // the page's one run
    return r;
}

bool decodeWatched() {
    Recording&        r = state();
    std::ifstream     in(kWatched, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    if (!decodeRecord(bytes.str(), r.watched, error)) {
        r.refused = "the world's game cannot be watched: its record is " + error;
        return false;
    }
    if (r.watched.header.version != SKERROW_VERSION) {
        r.refused = "the world's game was made by another version of the game";
        return false;
    }
    return true;
}

}  // namespace

std::string dataFolder() {
    Recording&  r = state();
    struct stat st {};
    if (stat(kWatched, &st) != 0) {
        // Read now, before the engine's store opens the file: the page's SQLite keeps the lock of
        // a connection it opened (one page, no shared memory), so a second one would wait out the
        // store's lock (a second's stall as the game starts) and then read nothing.
        r.settings = readSettings("/data/settings.db");
        return "/data";
    }
    r.watching = true;
    r.decoded = decodeWatched();
    std::string error;
    mkdir("/watchdata", 0700);
    if (r.decoded && !r.watched.header.settings.empty())
        seedSettings("/watchdata/settings.db", r.watched.header.settings, error);
    return "/watchdata";  // a watched game never touches the player's own folder
}

int watchedLevel() { return state().decoded ? state().watched.header.level : 0; }

void attach(const GameLibrary& game, eng::FrameRunner& runner, eng::Platform& platform) {
    Recording& r = state();
    if (r.watching) {
        js_world_watch(r.refused.c_str());
        if (!r.decoded) return;
        std::vector<ScriptCommand> commands = replayCommands(r.watched);
        std::erase_if(commands, [](const ScriptCommand& c) { return c.kind == ScriptCommand::Quit; });
        r.player = std::make_unique<ScriptPlayer>(std::move(commands), "the world's game", runner, platform);
        runner.holdAt(r.watched.endFrame);  // it stays on its board
        runner.beforeInput = [&runner] { state().player->runDue(runner.time()); };
        return;
    }
    ScriptHeader h;
    h.version = SKERROW_VERSION;
    h.width = 1024;
    h.height = 768;
    h.java = 1;  // the page's bridge reaches JavaScript
    h.playedBy = PlayedBy::Player;
    h.settings = r.settings;
    r.recorder = std::make_unique<RunRecorder>(h);
    // The page keeps no history of its own yet: the world panel needs only each game's record,
    // handed over as soon as it is packed.
    r.history = std::make_unique<GameHistory>("");
    r.history->onPacked = [](const GameRow& g, PlayedBy) {
        js_world_kept(g.record.data(), static_cast<int>(g.record.size()), g.level, g.score);
    };
    r.tracker = std::make_unique<GameTracker>(game, *r.recorder, *r.history, runner);
    r.recorder->attach(runner);
    r.tracker->frame();
}

void afterStep() {
    if (state().tracker) state().tracker->frame();
}

}  // namespace webworld
