// The leaderboard's units of work.
#include "server/store.h"

#include "proto/record_decoder.h"
#include "server/record_check.h"

namespace world {
namespace {

// Takes games into the leaderboard's queue, hands them to workers and reads the results back,
// running its queries on the caller's Connection. A game enters through submit, which turns away
// repeats and applies the limits; claim then hands it out as a Job, and settle or release must be
// given that same Job, because its id and worker name are what their statements match. A proven
// game may become its player's best, and ranks are worked out on reading. The single-number
// queries go through one(), which gives the first cell of the first row, or 0 when there is none.
long long one(Connection& c, Query q, const std::vector<Value>& params) {
    std::vector<Row> rows;
    c.run(q, params, &rows);
    return rows.empty() || rows[0].empty() ? 0 : asInt(rows[0][0]);
}

// Adds one to the number the query gives, so a game with nothing ahead of it (0, also what one()
// gives for no row) has rank 1, and 4 ahead means rank 5.
long long rankOf(Connection& c, int level, long long score, long long game) {
    return one(c, Query::GameRank, {static_cast<long long>(level), score, score, game}) + 1;
}

// Rows kept before version 2 get their game's digest; of two that are one game, the later keeps
// none (both stay as they were listed). Batches keep the memory to a thousand records.
void fillGameDigests(Connection& c) {
    // The last id seen is the cursor: each round asks for up to 1000 rows after it, and an empty
    // round ends the work.
    long long after = 0;
    for (;;) {
        std::vector<Row> rows;
        c.run(Query::GameDigestMissing, {after, 1000LL}, &rows);
        if (rows.empty()) return;
        for (const Row& r : rows) {
            // The cursor moves before the record is decoded, so a record that cannot be decoded is
            // passed over and does not hold up the loop.
            after = asInt(r[0]);
            KeptRecord  kept;
            std::string error;
            if (!decodeRecord(asText(r[1]), kept, error)) continue;
            const std::string digest = gameDigestOf(kept);
            c.run(Query::GameDigestSet, {Bytes{digest}, after, Bytes{digest}});
        }
    }
}

// The order is the order of the statement's parameters. Query::SubmissionAdd takes these ten
// values as they are and Query::Intake expects the three limits after them, so a change here must
// be made in both statements. Digests, key and record are wrapped in Bytes to be bound as binary,
// not as text.
std::vector<Value> intakeValues(const NewGame& g) {
    return {Bytes{g.digest},    Bytes{g.gameDigest}, g.name,          g.nameKey,
            Bytes{g.publicKey}, g.address,           Bytes{g.record}, static_cast<long long>(g.level),
            g.claimedScore,     g.playedBy};
}

// The long way: one statement at a time in one transaction (SQLite, and PostgreSQL when the
// one-statement intake met a name taken a moment ago).
IntakeResult submitInSteps(Connection& c, const NewGame& g, const IntakeLimits& limits) {
    Transaction      t(c, true);
    IntakeResult     r;
    std::vector<Row> earlier;
    // Repeats are looked for before the limits, so a client that sends a game again gets the
    // earlier id even when its hour is used up or the queue is full.
    if (c.run(Query::SubmissionByDigest, {Bytes{g.digest}, Bytes{g.gameDigest}}, &earlier)) {
        r.what = Intake::Duplicate;
        r.id = asInt(earlier[0][0]);
        return r;
    }
    // The limit is the number allowed: with 60, a key with 59 submissions in the last 3600 seconds
    // goes on and one with 60 is turned away.
    if (one(c, Query::RecentByKey, {Bytes{g.publicKey}, 3600LL}) >= limits.perKeyPerHour) {
        r.what = Intake::KeyLimited;
        return r;
    }
    if (one(c, Query::RecentByAddress, {g.address, 3600LL}) >= limits.perAddressPerHour) {
        r.what = Intake::AddressLimited;
        return r;
    }
    if (one(c, Query::Waiting, {}) >= limits.mostWaiting) {
        r.what = Intake::QueueFull;
        return r;
    }
    // Whether the name was new is not asked here. Reading its key back settles both cases: a new
    // name shows the key just added, the player's own name shows the same key, and another
    // player's name shows a different one.
    c.run(Query::PlayerAdd, {g.nameKey, g.name, Bytes{g.publicKey}});
    std::vector<Row> owner;
    c.run(Query::PlayerKey, {g.nameKey}, &owner);
    if (owner.empty() || asText(owner[0][0]) != g.publicKey) {
        r.what = Intake::NameTaken;
        return r;
    }
    std::vector<Row> added;
    c.run(Query::SubmissionAdd, intakeValues(g), &added);
    if (added.empty()) {  // the same game came in on another connection a moment ago
        r.what = Intake::Duplicate;
        r.id = one(c, Query::SubmissionByDigest, {Bytes{g.digest}, Bytes{g.gameDigest}});
        return r;
    }
    r.id = asInt(added[0][0]);
    t.commit();
    return r;
}

// PostgreSQL: the intake is one statement in its own transaction (Query::Intake).
IntakeResult submitAtOnce(Connection& c, const NewGame& g, const IntakeLimits& limits) {
    std::vector<Value> values = intakeValues(g);
    // The limits become parameters 11 to 13, after the ten intake values.
    values.insert(values.end(), {limits.perKeyPerHour, limits.perAddressPerHour, limits.mostWaiting});
    std::vector<Row> rows;
    c.run(Query::Intake, values, &rows);
    // The statement must give one row even for a refusal; at() throws if it does not. Its columns
    // are the refusal, the new id, the earlier id of a duplicate, and the key that owns the name.
    const Row&        r = rows.at(0);
    const std::string what = asText(r.at(0));
    if (what == "duplicate") return {Intake::Duplicate, asInt(r[2])};
    if (what == "key") return {Intake::KeyLimited, 0};
    if (what == "address") return {Intake::AddressLimited, 0};
    if (what == "full") return {Intake::QueueFull, 0};
    // A new id means the game was stored. Without one, the owner's key in the last column tells
    // the remaining cases apart.
    if (!std::holds_alternative<std::monostate>(r[1])) return {Intake::Queued, asInt(r[1])};
    // Neither a new id nor an owner: the name was taken too recently for this statement to see it,
    // so the steps run again in a transaction of their own.
    if (std::holds_alternative<std::monostate>(r[3])) return submitInSteps(c, g, limits);
    if (asText(r[3]) != g.publicKey) return {Intake::NameTaken, 0};
    // The same record or game was taken on another connection during this statement.
    return {Intake::Duplicate, one(c, Query::SubmissionByDigest, {Bytes{g.digest}, Bytes{g.gameDigest}})};
}

}  // namespace

// Gives 0 when no version is recorded yet, which makes migrate start at the first step.
int schemaVersion(Connection& c) { return static_cast<int>(one(c, Query::SchemaVersion, {})); }

void migrate(Connection& c) {
    Transaction t(c, true);
    // The lock comes before the version is read; otherwise two servers starting together could
    // read the same version and run the same steps twice.
    c.run(Query::LockSchema, {});
    c.script(versionTable());
    const auto& steps = migrations(c.dialect());
    const int   have = schemaVersion(c), know = static_cast<int>(steps.size());
    if (have > know)
        throw DbError("the database's schema is version " + std::to_string(have) +
                      ", newer than this server's " + std::to_string(know) + ": run a newer skerrow-server");
    // Step v sits at index v - 1: going from version 1 to 3 runs steps[1] and steps[2] and records
    // 2, then 3. When the versions are equal nothing runs.
    for (int v = have + 1; v <= know; ++v) {
        c.script(steps[static_cast<size_t>(v - 1)]);
        // The digests are filled after the version 2 step has changed the schema, and before the
        // single commit that covers every step.
        if (v == 2) fillGameDigests(c);
        c.run(Query::SchemaSetVersion, {static_cast<long long>(v)});
    }
    t.commit();
}

IntakeResult submit(Connection& c, const NewGame& g, const IntakeLimits& limits) {
    if (c.dialect() == Dialect::Postgres) return submitAtOnce(c, g, limits);
    return submitInSteps(c, g, limits);
}

bool claim(Connection& c, const std::string& worker, int leaseSeconds, Job& out) {
    Transaction      t(c, true);
    std::vector<Row> rows;
    c.run(Query::JobClaim, {worker, static_cast<long long>(leaseSeconds)}, &rows);
    // Committed before the job is handed over, so the lease is in the database while the worker
    // replays and no transaction stays open for that time.
    t.commit();
    if (rows.empty()) return false;
    out.id = asInt(rows[0][0]);
    out.record = asText(rows[0][1]);
    out.attempts = static_cast<int>(asInt(rows[0][2]));
    // settle and release match on this name as well as the id, so it must stay as claimed.
    out.worker = worker;
    return true;
}

bool settle(Connection& c, const Job& job, const Verdict& v) {
    Transaction t(c, true);
    long long   changed = 0;
    if (v.proven) {
        // Matches both the job's id and its worker, and changes no row once the lease belongs to
        // someone else.
        changed = c.run(Query::JobProve,
                        {static_cast<long long>(v.level), v.score, v.seconds, v.taps, job.id, job.worker});
        // The board is touched only if this call proved the game. Both changes share one commit,
        // so a game is not left proven with its player's best still to be raised.
        if (changed) {
            std::vector<Row> g;
            // The Job does not carry the player's name key; it is column 2 of the game's row, as
            // game() reads it.
            c.run(Query::Game, {job.id}, &g);
            c.run(Query::BestRaise,
                  {static_cast<long long>(v.level), asText(g.at(0).at(2)), job.id, v.score});
        }
    } else {
        changed = c.run(Query::JobRefuse, {v.reason, job.id, job.worker});
    }
    t.commit();
    return changed > 0;
}

void release(Connection& c, const Job& job) {
    Transaction t(c, true);
    c.run(Query::JobRelease, {job.id, job.worker});
    t.commit();
}

bool game(Connection& c, long long id, GameView& out) {
    Transaction      t(c, false);
    std::vector<Row> rows;
    if (!c.run(Query::Game, {id}, &rows)) return false;
    const Row& r = rows[0];
    out.id = asInt(r[0]);
    out.name = asText(r[1]);
    const std::string nameKey = asText(r[2]);
    out.state = asText(r[3]);
    out.level = static_cast<int>(asInt(r[4]));
    out.score = asInt(r[5]);
    out.claimedLevel = static_cast<int>(asInt(r[6]));
    // A missing claim becomes -1, since 0 could be a real score.
    out.claimedScore = std::holds_alternative<std::monostate>(r[7]) ? -1 : asInt(r[7]);
    out.seconds = asReal(r[8]);
    out.taps = asInt(r[9]);
    out.received = asInt(r[10]);
    out.finished = asInt(r[11]);
    out.reason = asText(r[12]);
    out.playedBy = asText(r[13]);
    out.attempts = static_cast<int>(asInt(r[14]));
    if (out.state == "proven") {
        out.listedGame = one(c, Query::GameBest, {static_cast<long long>(out.level), nameKey});
        // Only the game listed for its player on that level gets a rank. For a proven game that is
        // not the listed one, rank is left alone and listedGame names the one that is.
        if (out.listedGame == out.id) out.rank = rankOf(c, out.level, out.score, out.id);
    }
    t.commit();
    return true;
}

bool record(Connection& c, long long id, std::string& out) {
    Transaction      t(c, false);
    std::vector<Row> rows;
    c.run(Query::GameRecord, {id}, &rows);
    t.commit();
    if (rows.empty()) return false;
    out = asText(rows[0][0]);
    return true;
}

std::vector<TopEntry> top(Connection& c, int level, int limit) {
    Transaction      t(c, false);
    std::vector<Row> rows;
    c.run(Query::Top, {static_cast<long long>(level), static_cast<long long>(limit)}, &rows);
    t.commit();
    std::vector<TopEntry> out;
    for (const Row& r : rows) {
        TopEntry e;
        // The rank is the position in the query's order, so equal scores still get different
        // ranks: the first row sees an empty list and gets 1.
        e.rank = static_cast<long long>(out.size()) + 1;
        e.score = asInt(r[0]);
        e.name = asText(r[1]);
        e.date = asInt(r[2]);
        e.game = asInt(r[3]);
        out.push_back(e);
    }
    return out;
}

// Gathers name, bests and recent games in one read transaction. Bests and recent games are
// appended, so `out` should come in empty; for an unknown name it is left untouched.
bool player(Connection& c, const std::string& nameKey, PlayerView& out) {
    Transaction      t(c, false);
    std::vector<Row> rows;
    if (!c.run(Query::Player, {nameKey}, &rows)) return false;
    out.name = asText(rows[0][0]);
    out.since = asInt(rows[0][1]);
    rows.clear();
    c.run(Query::PlayerBests, {nameKey}, &rows);
    for (const Row& r : rows) {
        TopEntry  e;
        const int level = static_cast<int>(asInt(r[0]));
        e.name = std::to_string(level);
        e.score = asInt(r[1]);
        e.game = asInt(r[2]);
        e.date = asInt(r[3]);
        // One more query per level, run inside the same transaction as the list of bests.
        e.rank = rankOf(c, level, e.score, e.game);
        out.bests.push_back(e);
    }
    rows.clear();
    c.run(Query::PlayerRecent, {nameKey, 20LL}, &rows);
    for (const Row& r : rows) {
        GameView g;
        g.id = asInt(r[0]);
        g.claimedLevel = static_cast<int>(asInt(r[1]));
        g.level = static_cast<int>(asInt(r[2]));
        g.state = asText(r[3]);
        g.score = asInt(r[4]);
        g.received = asInt(r[5]);
        g.reason = asText(r[6]);
        out.recent.push_back(g);
    }
    t.commit();
    return true;
}

// Uses the same query that submitInSteps holds against mostWaiting.
long long waiting(Connection& c) {
    Transaction     t(c, false);
    const long long n = one(c, Query::Waiting, {});
    t.commit();
    return n;
}

}  // namespace world
