// Every SQL statement of the leaderboard, in one place, for both databases.
//
// A statement is written once with `?` for its values and `{now}` for the database's clock in
// whole seconds; PostgreSQL's text is made from it ($1, $2 …, its own clock) unless a statement
// needs words of its own (claiming a job with FOR UPDATE SKIP LOCKED). The schema is a list of
// migrations, applied in order, forward only; the database keeps the number of the last one.
#pragma once

#include <string>
#include <vector>

namespace world {

enum class Dialect { Sqlite, Postgres };

enum class Query {
    LockSchema,          // serialises migrations between processes
    SchemaVersion,       // the last migration applied (0: none)
    SchemaSetVersion,    // (version)
    RecentByKey,         // (public key, seconds) -> count in the last seconds
    RecentByAddress,     // (address, seconds) -> count
    PlayerAdd,           // (name key, name, public key): the first key to use a name owns it
    PlayerKey,           // (name key) -> public key, name
    SubmissionAdd,       // (digest, game digest, name, name key, key, address, record, level, score,
                         //  played by) -> id
    SubmissionByDigest,  // (digest, game digest) -> id of the earlier submission of that record or game
    Intake,              // PostgreSQL: the whole intake in one statement (see store.cpp); SQLite: unused
    GameDigestMissing,   // (after id, limit) -> id, record: rows kept before games had a digest
    GameDigestSet,       // (game digest, id, game digest): unless an earlier row is that game
    Waiting,             // -> games queued or being replayed
    JobClaim,            // (worker, lease seconds) -> id, record, attempts
    JobProve,            // (level, score, seconds, taps, id, worker)
    JobRefuse,           // (reason, id, worker)
    JobRelease,          // (id, worker): back to the queue
    BestRaise,           // (level, name key, game, score): a player's best on a level only rises
    Top,                 // (level, limit) -> score, name, received, game
    Game,                // (id) -> the game's row
    GameRank,            // (level, score, score, game) -> entries ahead of it
    GameBest,            // (level, name key) -> the player's listed game on that level
    GameRecord,          // (id) -> record of a proven game
    Player,              // (name key) -> name, since
    PlayerBests,         // (name key) -> level, score, game, received
    PlayerRecent,        // (name key, limit) -> id, level, state, score, received, reason
    Count
};

// The text of a statement for a database.
const std::string& sqlOf(Query q, Dialect d);
// The schema's migrations, oldest first: migration i (1-based) brings the schema to version i.
const std::vector<std::string>& migrations(Dialect d);
// The table that keeps the schema's version (made before anything else, in both databases).
const char* versionTable();

}  // namespace world
