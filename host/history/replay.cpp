// Replays and watching.
#include "host/history/replay.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/internal/frame_runner.h"
#include "engine/internal/platform.h"
#include "engine/internal/program_setup.h"
#include "engine/store.h"
#include "host/cli/outputs.h"
#include "host/cli/scratch_data.h"
#include "host/cli/startup.h"
#include "host/history/game_history.h"
#include "host/world/world_commands.h"
#include "proto/record_decoder.h"
#include "proto/run_record.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

namespace {

[[noreturn]] void cannotWatch(const std::string& what) {
    fprintf(stderr, "skerrow: %s\n", printable(what).c_str());  // it may hold a server's or a file's words
    exit(1);
}

// The kept game --watch names, decoded and checked (its row too). Exits with one line when it
// cannot be watched.
KeptRecord watchedRecord(const Options& o, const std::string& dataDir, GameRow& row) {
    HistoryDb   db;
    std::string error;
#ifndef __EMSCRIPTEN__
    if (o.watchWorld) {  // a world board's game, downloaded: untrusted like any record
        std::string what;
        KeptRecord  record;
        if (!world::fetchWorldGame(o, o.watchWorld, o.watchWorldRank, row.record, row.seconds, what, error))
            cannotWatch("cannot watch the world's game: " + error);
        if (!decodeRecord(row.record, record, error))
            cannotWatch("cannot watch " + what + ": its record is " + error);
        return record;
    }
#endif
    const std::string which = o.watchBest ? "level " + std::to_string(o.watchBest) + "'s best game"
                                          : "game " + std::to_string(o.watchId);
    // Watching reads the player's history and writes nothing there.
    const std::string path = dataDir.empty() ? "" : dataDir + "/settings.db";
    if (!db.openReadOnly(path, error)) cannotWatch("cannot watch " + which + ": " + path + ": " + error);
    const bool found = o.watchBest ? db.best(o.watchBest, row, error) : db.game(o.watchId, row, error);
    if (!found)
        cannotWatch("cannot watch " + which + ": " + (error.empty() ? "no such game is kept" : error));
    if (row.version != SKERROW_VERSION)
        cannotWatch("cannot watch " + which + ": it was recorded by skerrow " + quoteForMessage(row.version) +
                    ", this is " + SKERROW_VERSION);
    KeptRecord record;
    if (!decodeRecord(row.record, record, error))
        cannotWatch("cannot watch " + which + ": its record is " + error);
    return record;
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
    auto differs = [&](const std::string& how) {
        fprintf(stderr, "skerrow: %s: %s; it may not play as it was recorded\n",
                quoteForMessage(what).c_str(), how.c_str());
    };
    if (h.width && o.sizeGiven && (h.width != o.width || h.height != o.height))
        differs("recorded in a view of " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                ", played in " + std::to_string(o.width) + "x" + std::to_string(o.height) + " (--size)");
    if (h.width && !o.sizeGiven) {
        o.width = h.width;
        o.height = h.height;
    }
    if (h.level && o.level && h.level != o.level)
        differs("recorded from level " + std::to_string(h.level) + ", played from level " +
                std::to_string(o.level) + " (--level)");
    if (h.level && !o.level) o.level = h.level;
    if (h.naiveCollision) o.naiveCollision = true;
    // Java changes what More and Share do and when their notices come.
    if (h.java == 0) o.noJava = true;
    if (h.java == 1 && o.noJava) differs("recorded with Java, played without it (--no-java)");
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
        GameRow          row;
        const KeptRecord record = watchedRecord(o, playerDataDir(o), row);
        header = record.header;
        applyHeader(o, header, "the kept record");
        plan.keepHistory = false;
        plan.script = replayCommands(record);
        plan.watchEnd = record.endFrame;
        // The row's length is only a hint of where the game began; the record bounds it.
        const double seconds = std::isfinite(row.seconds) ? row.seconds : 0;
        const long   length = std::lround(std::clamp(seconds, 0.0, kMostRecordSeconds) * 60);
        plan.watchStart = std::clamp(plan.watchEnd - 1 - length, 0L, plan.watchEnd);
    } else if (!o.script.empty()) {
        if (!parseScript(o.script, plan.script, error, &header)) usageError(error);
        applyHeader(o, header, o.script);
    }
    plan.recordedJava = header.java;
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
    // Only a window's own input is a player's; a headless run can only be given a script.
    h.playedBy = o.autoplay                                        ? PlayedBy::Bot
                 : !o.script.empty() || o.headless || o.watching() ? PlayedBy::Script
                                                                   : PlayedBy::Player;
    h.settings = readSettings(eng::StoreFile::path());
    return h;
}
