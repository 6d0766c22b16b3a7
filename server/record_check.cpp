// Checking a record before it is replayed.
#include "server/record_check.h"

#include "host/history/run_record.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

namespace world {

std::string recordProblem(const std::string& packed, RecordFacts& f) {
    std::string script, error;
    if (!unpackRecord(packed, script, error)) return "the record is " + error;
    if (!parseScriptText(script, "record", f.commands, error, &f.header))
        return "the record is damaged: " + error;
    f.version = f.header.version;
    f.level = f.header.level;
    if (f.version != SKERROW_VERSION)
        return "the record was made by skerrow " + quoteForMessage(f.version) + "; this server replays " +
               SKERROW_VERSION;
    bool quits = false;
    for (const ScriptCommand& c : f.commands) {
        if (c.kind == ScriptCommand::Screenshot || c.kind == ScriptCommand::Dump)
            return "the record is damaged: line " + std::to_string(c.line) + " is not an input";
        if (c.kind == ScriptCommand::Quit) quits = true;
        f.seconds = c.at;
    }
    if (!quits) return "the record is damaged: it has no end";
    f.playedBy = "player";
    return {};
}

}  // namespace world
