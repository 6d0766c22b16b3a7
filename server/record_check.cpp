// Checking a record before it is replayed: the program's own decoder, then what the board asks.
#include "server/record_check.h"

#include "host/history/record_decoder.h"

#ifndef SKERROW_VERSION
// Decodes a packed record, copies its facts into RecordFacts, and returns the first reason to
// refuse it, or an empty string.
#define SKERROW_VERSION "dev"
#endif

namespace world {

std::string recordProblem(const std::string& packed, RecordFacts& f) {
    KeptRecord  record;
    std::string error;
    if (!decodeRecord(packed, record, error)) return "the record is " + error;
    // Filled before the version and player checks, so the facts are there even when one of those
    // refuses.
    f.header = record.header;
    f.version = record.header.version;
    f.level = record.header.level;
    // 60 frames make a second: endFrame 1800 gives 30.
    f.seconds = static_cast<double>(record.endFrame) / 60;
    f.commands = replayCommands(record);
    f.playedBy = playedByName(record.header.playedBy);
    if (f.version != SKERROW_VERSION)
        return "the record was made by skerrow " + quoteForMessage(f.version) + "; this server replays " +
               SKERROW_VERSION;
    if (f.playedBy.empty()) return "the record does not say who played it (it was kept by an older skerrow)";
    return {};
}

}  // namespace world
