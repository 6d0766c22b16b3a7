// Replays and watching.
#include "host/history/replay.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/store.h"
#include "host/cli/outputs.h"
#include "host/cli/scratch_data.h"
#include "host/cli/startup.h"
#include "host/history/game_history.h"
#include "host/history/run_record.h"
#include "host/world/world_commands.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

namespace {

[[noreturn]] void cannotWatch(const std::string& what) {
    fprintf(stderr, "skerrow: %s\n", what.c_str());
    exit(1);
}

// The kept game --watch names, unpacked and checked: its script text (and its row).
std::string watchedScript(const Options& o, const std::string& dataDir, GameRow& row) {
    HistoryDb   db;
    std::string error;
#ifndef __EMSCRIPTEN__
    if (o.watchWorld) {  // a world board's game, downloaded: untrusted like any record
        std::string what, script;
        if (!world::fetchWorldGame(o, o.watchWorld, o.watchWorldRank, row.record, row.seconds, what, error))
            cannotWatch("cannot watch the world's game: " + error);
        if (!unpackRecord(row.record, script, error))
            cannotWatch("cannot watch " + what + ": its record is " + error);
        return script;
    }
#endif
    const std::string which = o.watchBest ? "level " + std::to_string(o.watchBest) + "'s best game"
                                          : "game " + std::to_string(o.watchId);
    if (!db.open(dataDir + "/settings.db", error))
        cannotWatch("cannot watch " + which + ": " + dataDir + "/settings.db: " + error);
    const bool found = o.watchBest ? db.best(o.watchBest, row, error) : db.game(o.watchId, row, error);
    if (!found)
        cannotWatch("cannot watch " + which + ": " + (error.empty() ? "no such game is kept" : error));
    if (row.version != SKERROW_VERSION)
        cannotWatch("cannot watch " + which + ": it was recorded by skerrow " + quoteForMessage(row.version) +
                    ", this is " + SKERROW_VERSION);
    std::string script;
    if (!unpackRecord(row.record, script, error))
        cannotWatch("cannot watch " + which + ": its record is " + error);
    return script;
}

// A recording's opening applied to the run. Exits when it comes from another version.
void applyHeader(Options& o, const ScriptHeader& h, const std::string& what) {
    if (!h.version.empty() && h.version != SKERROW_VERSION) {
        const std::string what_ = what + ":" + std::to_string(h.versionLine) + ": recorded by skerrow " +
                                  quoteForMessage(h.version) + ", this is " + SKERROW_VERSION +
                                  "; it would not play the same";
        if (o.watching()) cannotWatch(what_);
        usageError(what_);
    }
    if (h.width && !o.sizeGiven) {
        o.width = h.width;
        o.height = h.height;
    }
    if (h.level && !o.level) o.level = h.level;
    if (h.naiveCollision) o.naiveCollision = true;
}

// A fresh data folder for a replay (removed at exit), holding the settings its run started with.
std::string replayFolder() {
    std::string error, dir = makeScratchDataDir(error);
    if (dir.empty()) cannotStart(error);
    return dir;
}

bool isRecording(const ScriptHeader& h) { return !h.version.empty() || !h.settings.empty(); }

}  // namespace

RunPlan planRun(Options& o) {
    RunPlan      plan;
    ScriptHeader header;
    std::string  error;
    if (o.watching()) {
        GameRow           row;
        const std::string text = watchedScript(o, playerDataDir(o), row);
        if (!parseScriptText(text, "the kept record", plan.script, error, &header))
            cannotWatch("cannot watch that game: its record is damaged: " + error);
        applyHeader(o, header, "the kept record");
        if (header.java == 0) o.noJava = true;
        plan.keepHistory = false;
        for (const ScriptCommand& c : plan.script)
            if (c.kind == ScriptCommand::Quit) plan.watchEnd = std::lround(c.at * 60);
        plan.watchStart = std::max(0L, plan.watchEnd - 1 - std::lround(row.seconds * 60));
    } else if (!o.script.empty()) {
        if (!parseScript(o.script, plan.script, error, &header)) usageError(error);
        applyHeader(o, header, o.script);
    }
    checkOutputs(o, plan.script);
    defaultLimit(o, plan.script);
    // A replay never writes into the player's own settings or history.
    const bool ownFolder = o.watching() || (isRecording(header) && o.dataDir.empty());
    plan.dataDir = ownFolder ? replayFolder() : prepareDataDir(o);
    if (!header.settings.empty() && !seedSettings(plan.dataDir + "/settings.db", header.settings, error))
        cannotStart(error);
    // In a window the watched game holds on its board instead of quitting.
    if (o.watching() && !o.headless)
        std::erase_if(plan.script, [](const ScriptCommand& c) { return c.kind == ScriptCommand::Quit; });
    return plan;
}

ScriptHeader runHeader(const Options& o, bool java) {
    ScriptHeader h;
    h.version = SKERROW_VERSION;
    h.width = o.width;
    h.height = o.height;
    h.level = o.level;
    h.naiveCollision = o.naiveCollision;
    h.java = java ? 1 : 0;
    h.settings = readSettings(eng::UserDefault::path());
    return h;
}
