// What the server learns from a record before it replays it, with the program's own decoder: the
// record must be whole (its checksum), bounded, of this version, inputs only, and played by a
// person (the record says who: player, bot or script). Cheap (one inflate and one pass), so it runs
// at the door and again in the replay.
// The game's digest is also what the board keeps to take each game once. The decoder is
// proto/record_decoder.h.
#pragma once

#include <string>
#include <vector>

#include "proto/record_decoder.h"
#include "proto/script.h"

namespace world {

struct RecordFacts {
    std::string                version, playedBy;
    int                        level = 0;    // the level the run started in (0: the title)
    double                     seconds = 0;  // where the record ends
    std::vector<ScriptCommand> commands;
    ScriptHeader               header;
    // What makes two records one game: a hash of the inflated record's version, view, level and
    // inputs to their end, never of the stored bytes (the same game compressed another way, or with
    // other settings or another "played by" mark, is the same game).
    std::string gameDigest;
};

// The digest of a decoded record's game (RecordFacts::gameDigest).
std::string gameDigestOf(const KeptRecord& record);

// Empty when the record can be replayed, else why not (one line, for the player).
std::string recordProblem(const std::string& packed, RecordFacts& facts);

}  // namespace world
