// The leaderboard's units of work, each one transaction on a connection (server/db.h): taking a
// submission into the queue, a worker claiming a job and settling it, and the reads of the API.
//
// A submission acknowledged is committed before the answer leaves, so a server killed after it
// loses nothing. A worker's claim is a lease: a worker that dies lets it run out, and the next claim
// takes the job again; settling checks the lease is still the worker's, so a job proven twice (a
// slow worker and its successor) changes the board once.
#pragma once

#include <string>
#include <vector>

#include "server/db.h"

namespace world {

// Brings the schema to the newest version this server knows (one transaction, serialised between
// processes). Throws DbError when the database is newer than the server.
void migrate(Connection& c);
int  schemaVersion(Connection& c);

struct IntakeLimits {
    long long perKeyPerHour = 60;       // submissions a key may make in an hour
    long long perAddressPerHour = 240;  // and an address
    long long mostWaiting = 100000;     // games queued before new ones are turned away
};

struct NewGame {
    std::string name, nameKey, publicKey, record, digest, address, playedBy;
    std::string gameDigest;  // what makes it the same game as another (server/record_check.h)
    int         level = 0;   // what the client says (only shown; the replay decides)
    long long   claimedScore = -1;
};

enum class Intake { Queued, Duplicate, NameTaken, KeyLimited, AddressLimited, QueueFull };
struct IntakeResult {
    Intake    what = Intake::Queued;
    long long id = 0;  // the new game, or the earlier one a duplicate repeats
};
// A repeat is the same record or the same game (its gameDigest) sent before. On PostgreSQL one
// statement (one round trip); on SQLite one transaction of a few statements in the process.
IntakeResult submit(Connection& c, const NewGame& g, const IntakeLimits& limits);

struct Job {
    long long   id = 0;
    std::string record, worker;
    int         attempts = 0;
};
// Claims the oldest free job for `worker` for leaseSeconds; false when none is free.
bool claim(Connection& c, const std::string& worker, int leaseSeconds, Job& out);

struct Verdict {
    bool        proven = false;
    int         level = 0;
    long long   score = 0;
    double      seconds = 0;
    long long   taps = 0;
    std::string reason;  // why a game was refused
};
// Records the replay's verdict and, for a proven game, raises its player's best. False when the
// lease was lost meanwhile (another worker has the job): nothing changes.
bool settle(Connection& c, const Job& job, const Verdict& v);
// Gives a job back to the queue (this worker could not replay it, through no fault of the game's).
void release(Connection& c, const Job& job);

struct GameView {
    long long   id = 0;
    std::string name, state, reason, playedBy;
    int         level = 0, claimedLevel = 0, attempts = 0;
    long long   score = 0, claimedScore = -1, taps = 0, received = 0, finished = 0;
    double      seconds = 0;
    long long   rank = 0;        // its place on the level's board (0: not listed)
    long long   listedGame = 0;  // the player's game listed on that level
};
bool game(Connection& c, long long id, GameView& out);
// The record of a proven game; false when there is none.
bool record(Connection& c, long long id, std::string& out);

struct TopEntry {
    long long   rank = 0, score = 0, date = 0, game = 0;
    std::string name;
};
std::vector<TopEntry> top(Connection& c, int level, int limit);

struct PlayerView {
    std::string           name;
    long long             since = 0;
    std::vector<TopEntry> bests;  // per level: rank, score, date, game (name: the level number)
    std::vector<GameView> recent;
};
bool      player(Connection& c, const std::string& nameKey, PlayerView& out);
long long waiting(Connection& c);

}  // namespace world
