// The leaderboard's SQL.
#include "server/queries.h"

#include <array>

namespace world {
namespace {

// Keeps the SQL for SQLite and PostgreSQL in one table and hands out the wording for the dialect
// asked for. Statements are written once with the marks {now}, {blob}, {serial} and ?, and a row
// carries a second text only where PostgreSQL needs one. On first use both dialects are expanded
// into arrays that stay unchanged until exit, and callers get references into them.
struct Statement {
    Query       query;
    const char* text;
    // Null means `text` serves both dialects. A text given here numbers its own parameters as $1,
    // $2, since those may repeat and ? may not.
    const char* postgres = nullptr;  // where PostgreSQL needs words of its own
};

// A job is free when it waits, or when the worker that took it let its lease run out (it died).
#define FREE_JOB "(state = 'queued' OR (state = 'running' AND lease_until < {now}))"

// Rows may stand in any order, as each is filed under its Query value; a value without a row would
// yield empty SQL. The SELECT 1 texts fill places where SQLite has no statement of its own.
// JobProve, JobRefuse and JobRelease match on state and worker, so a worker whose lease ran out
// and whose game another took changes no row. FOR UPDATE SKIP LOCKED lets claims made at the same
// time take different games instead of waiting for one another. BestRaise replaces only on a
// higher score, so a tie keeps the game already listed. GameRank counts the games ahead: 0 means
// first place.
const Statement kStatements[] = {
    {Query::LockSchema, "SELECT 1", "SELECT pg_advisory_xact_lock(8765001)"},
    {Query::SchemaVersion, "SELECT coalesce(max(version), 0) FROM schema_version"},
    {Query::SchemaSetVersion, "INSERT INTO schema_version(version) VALUES(?)"},
    {Query::RecentByKey, "SELECT count(*) FROM submissions WHERE public_key = ? AND received > {now} - ?"},
    {Query::RecentByAddress, "SELECT count(*) FROM submissions WHERE address = ? AND received > {now} - ?"},
    {Query::PlayerAdd,
     "INSERT INTO players(name_key, name, public_key, since) VALUES(?, ?, ?, {now})"
     " ON CONFLICT(name_key) DO NOTHING"},
    {Query::PlayerKey, "SELECT public_key, name FROM players WHERE name_key = ?"},
    {Query::SubmissionAdd,
     "INSERT INTO submissions(digest, game_digest, name, name_key, public_key, address, record, "
     "claimed_level,"
     " claimed_score, played_by, received, state) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, {now}, 'queued')"
     " ON CONFLICT DO NOTHING RETURNING id"},
    {Query::SubmissionByDigest,
     "SELECT id FROM submissions WHERE digest = ? OR game_digest = ? ORDER BY id LIMIT 1"},
    // One statement, one round trip: the repeat, the three counts, the name's owner and the insert.
    // A name another connection took a moment ago is not in this statement's snapshot: its owner
    // then reads as NULL and the caller takes the long way (store.cpp).
    {Query::Intake, "SELECT 1",
     "WITH earlier AS (SELECT id FROM submissions WHERE digest = $1 OR game_digest = $2 ORDER BY id LIMIT 1),"
     " counts AS (SELECT"
     "  (SELECT count(*) FROM submissions WHERE public_key = $5 AND received > {now} - 3600) AS by_key,"
     "  (SELECT count(*) FROM submissions WHERE address = $6 AND received > {now} - 3600) AS by_address,"
     "  (SELECT count(*) FROM submissions WHERE state IN ('queued', 'running')) AS waiting),"
     " verdict AS (SELECT CASE WHEN EXISTS (SELECT 1 FROM earlier) THEN 'duplicate'"
     "  WHEN by_key >= $11 THEN 'key' WHEN by_address >= $12 THEN 'address'"
     "  WHEN waiting >= $13 THEN 'full' ELSE 'go' END AS what FROM counts),"
     " joined AS (INSERT INTO players(name_key, name, public_key, since)"
     "  SELECT $4, $3, $5, {now} FROM verdict WHERE what = 'go'"
     "  ON CONFLICT(name_key) DO NOTHING RETURNING public_key),"
     " owner AS (SELECT public_key FROM joined UNION ALL SELECT public_key FROM players WHERE name_key = $4),"
     " added AS (INSERT INTO submissions(digest, game_digest, name, name_key, public_key, address, record,"
     "  claimed_level, claimed_score, played_by, received, state)"
     "  SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, {now}, 'queued' FROM verdict"
     "  WHERE what = 'go' AND (SELECT public_key FROM owner LIMIT 1) = $5"
     "  ON CONFLICT DO NOTHING RETURNING id)"
     " SELECT v.what, (SELECT id FROM added) AS added, (SELECT id FROM earlier) AS earlier,"
     "  (SELECT public_key FROM owner LIMIT 1) AS owner FROM verdict v"},
    {Query::GameDigestMissing,
     "SELECT id, record FROM submissions WHERE game_digest IS NULL AND id > ? ORDER BY id LIMIT ?"},
    {Query::GameDigestSet,
     "UPDATE submissions SET game_digest = ? WHERE id = ?"
     " AND NOT EXISTS (SELECT 1 FROM submissions WHERE game_digest = ?)"},
    {Query::Waiting, "SELECT count(*) FROM submissions WHERE state IN ('queued', 'running')"},
    {Query::JobClaim,
     "UPDATE submissions SET state = 'running', attempts = attempts + 1, worker = ?,"
     " lease_until = {now} + ? WHERE id = (SELECT id FROM submissions WHERE state IN ('queued', 'running')"
     " AND " FREE_JOB " ORDER BY id LIMIT 1) RETURNING id, record, attempts",
     "UPDATE submissions SET state = 'running', attempts = attempts + 1, worker = $1,"
     " lease_until = {now} + $2 WHERE id = (SELECT id FROM submissions WHERE state IN ('queued', 'running')"
     " AND " FREE_JOB " ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, record, attempts"},
    {Query::JobProve,
     "UPDATE submissions SET state = 'proven', level = ?, score = ?, seconds = ?, taps = ?, reason = NULL,"
     " finished = {now}, lease_until = NULL WHERE id = ? AND state = 'running' AND worker = ?"},
    {Query::JobRefuse,
     "UPDATE submissions SET state = 'refused', reason = ?, finished = {now}, lease_until = NULL"
     " WHERE id = ? AND state = 'running' AND worker = ?"},
    {Query::JobRelease,
     "UPDATE submissions SET state = 'queued', worker = NULL, lease_until = NULL"
     " WHERE id = ? AND state = 'running' AND worker = ?"},
    {Query::BestRaise,
     "INSERT INTO bests(level, name_key, game, score) VALUES(?, ?, ?, ?) ON CONFLICT(level, name_key)"
     " DO UPDATE SET game = excluded.game, score = excluded.score WHERE excluded.score > bests.score"},
    {Query::Top,
     "SELECT b.score, p.name, s.received, b.game FROM bests b JOIN players p ON p.name_key = b.name_key"
     " JOIN submissions s ON s.id = b.game WHERE b.level = ? ORDER BY b.score DESC, b.game LIMIT ?"},
    {Query::Game,
     "SELECT id, name, name_key, state, level, score, claimed_level, claimed_score, seconds, taps, received,"
     " finished, reason, played_by, attempts FROM submissions WHERE id = ?"},
    {Query::GameRank,
     "SELECT count(*) FROM bests WHERE level = ? AND (score > ? OR (score = ? AND game < ?))"},
    {Query::GameBest, "SELECT game FROM bests WHERE level = ? AND name_key = ?"},
    {Query::GameRecord, "SELECT record FROM submissions WHERE id = ? AND state = 'proven'"},
    {Query::Player, "SELECT name, since FROM players WHERE name_key = ?"},
    {Query::PlayerBests,
     "SELECT b.level, b.score, b.game, s.received FROM bests b JOIN submissions s ON s.id = b.game"
     " WHERE b.name_key = ? ORDER BY b.level"},
    {Query::PlayerRecent,
     "SELECT id, claimed_level, level, state, score, received, reason FROM submissions WHERE name_key = ?"
     " ORDER BY id DESC LIMIT ?"},
};
#undef FREE_JOB

// Version 1: players (a name belongs to a key), submissions (the queue and the kept games) and
// each player's best per level (the board).
const char* kSchemaV1 =
    "CREATE TABLE players(name_key TEXT PRIMARY KEY, name TEXT NOT NULL, public_key {blob} NOT NULL,"
    " since BIGINT NOT NULL);"
    "CREATE TABLE submissions(id {serial} PRIMARY KEY, digest {blob} NOT NULL UNIQUE, name TEXT NOT NULL,"
    " name_key TEXT NOT NULL, public_key {blob} NOT NULL, address TEXT NOT NULL, received BIGINT NOT NULL,"
    " record {blob} NOT NULL, claimed_level INTEGER, claimed_score BIGINT, played_by TEXT,"
    " state TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, worker TEXT, lease_until BIGINT,"
    " finished BIGINT, reason TEXT, level INTEGER, score BIGINT, seconds DOUBLE PRECISION, taps BIGINT);"
    "CREATE INDEX submissions_waiting ON submissions(id) WHERE state IN ('queued', 'running');"
    "CREATE INDEX submissions_by_key ON submissions(public_key, received);"
    "CREATE INDEX submissions_by_address ON submissions(address, received);"
    "CREATE INDEX submissions_by_player ON submissions(name_key, id);"
    "CREATE TABLE bests(level INTEGER NOT NULL, name_key TEXT NOT NULL, game BIGINT NOT NULL,"
    " score BIGINT NOT NULL, PRIMARY KEY(level, name_key));"
    "CREATE INDEX bests_rank ON bests(level, score DESC, game);";

// Version 2: a game is taken once, whatever bytes carry it: the digest of its inputs
// (server/record_check.h), unique; rows kept before it get theirs as the migration runs.
const char* kSchemaV2 =
    "ALTER TABLE submissions ADD COLUMN game_digest {blob};"
    "CREATE UNIQUE INDEX submissions_game ON submissions(game_digest);";

// Has no marks to expand, so both dialects share it. SchemaVersion selects from this table and so
// needs it to exist; while it is empty, coalesce makes the version 0.
const char* kSchemaVersions = "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)";

// The search resumes after the inserted text, so a `to` that contains `from` is not expanded
// again. `from` must not be empty: it would match at every position and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Turns the shared wording into one dialect's SQL. It works on plain text and knows nothing of
// quotes, so a mark or, for PostgreSQL, a ? inside a string literal would be replaced too.
std::string forDialect(std::string s, Dialect d) {
    if (d == Dialect::Postgres) {
        // extract gives fractions of a second, while the time columns are BIGINT, hence the cast.
        // now() is the start of the transaction, so every use within one transaction agrees.
        replaceAll(s, "{now}", "CAST(extract(epoch FROM now()) AS BIGINT)");
        replaceAll(s, "{blob}", "BYTEA");
        replaceAll(s, "{serial}", "BIGSERIAL");
        std::string out;
        int         n = 0;
        // Each ? gets the next number, left to right, even where the same value is meant twice.
        // GameRank becomes level = $1 AND (score > $2 OR (score = $3 AND game < $4)), so the score
        // is bound twice. Text already written with $1 holds no ? and passes unchanged; mixing
        // both styles in one statement would make the numbers clash.
        for (char c : s) out += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
        return out;
    }
    // SQLite takes ? as it stands, so only the marks are replaced here.
    replaceAll(s, "{now}", "unixepoch()");
    replaceAll(s, "{blob}", "BLOB");
    // It must be exactly INTEGER: only INTEGER PRIMARY KEY makes the column SQLite's rowid, which
    // is filled in when an insert leaves the id out.
    replaceAll(s, "{serial}", "INTEGER");
    return s;
}

struct Texts {
    // Indexed by the Query value, so Query::Count has to stay above every real query.
    std::array<std::string, static_cast<size_t>(Query::Count)> sql;
    std::vector<std::string>                                   migrations;
    explicit Texts(Dialect d) {
        for (const Statement& s : kStatements) {
            // PostgreSQL's own wording wins where there is one; SQLite always gets `text`.
            std::string text = d == Dialect::Postgres && s.postgres ? s.postgres : s.text;
            sql[static_cast<size_t>(s.query)] = forDialect(text, d);
        }
        // Oldest first: the second step alters a table the first creates. Each element is a script
        // of several statements split by semicolons, so whatever runs it must accept more than
        // one. Rows from before the second step start with a NULL game_digest, which the unique
        // index allows any number of times.
        for (const char* step : {kSchemaV1, kSchemaV2}) migrations.push_back(forDialect(step, d));
    }
};

const Texts& texts(Dialect d) {
    // Both are built on the first call, whichever dialect is asked for. C++ makes that
    // initialisation happen once even if several threads arrive together, and afterwards the texts
    // are only read, so no lock is needed.
    static const Texts sqlite(Dialect::Sqlite), postgres(Dialect::Postgres);
    return d == Dialect::Postgres ? postgres : sqlite;
}

}  // namespace

// The index is not checked: q must be a real query, as Query::Count itself lies one past the end.
// The reference stays valid until exit.
const std::string& sqlOf(Query q, Dialect d) { return texts(d).sql[static_cast<size_t>(q)]; }

// Position 0 holds version 1 and position 1 holds version 2.
const std::vector<std::string>& migrations(Dialect d) { return texts(d).migrations; }

const char* versionTable() { return kSchemaVersions; }

}  // namespace world
