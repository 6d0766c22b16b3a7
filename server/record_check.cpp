// Checking a record before it is replayed: the program's own decoder, then what the board asks.
#include "server/record_check.h"

#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "proto/world_proto.h"

#ifndef SKERROW_VERSION
// Decodes a packed record, copies its facts into RecordFacts, and returns the first reason to
// refuse it, or an empty string.
#define SKERROW_VERSION "dev"
#endif

namespace world {

std::string gameDigestOf(const KeptRecord& record) {
    // The record's own writer, on the header reduced to what decides the game: one canonical text.
    ScriptHeader decides;
    decides.version = record.header.version;
    decides.width = record.header.width;
    decides.height = record.header.height;
    decides.level = record.header.level;
    return digestOf("skerrow game\n" + recordScript(decides, record.inputs, record.endFrame));
}

std::string recordProblem(const std::string& packed, RecordFacts& f) {
    KeptRecord  record;
    std::string error;
    if (!decodeRecord(packed, record, error)) return "the record is " + error;
    f.header = record.header;
    f.version = record.header.version;
    f.level = record.header.level;
    f.seconds = static_cast<double>(record.endFrame) / 60;
    f.commands = replayCommands(record);
    f.playedBy = playedByName(record.header.playedBy);
    f.gameDigest = gameDigestOf(record);
    if (f.version != SKERROW_VERSION)
        return "the record was made by skerrow " + quoteForMessage(f.version) + "; this server replays " +
               SKERROW_VERSION;
    if (f.playedBy.empty()) return "the record does not say who played it (it was kept by an older skerrow)";
    return {};
}

}  // namespace world
