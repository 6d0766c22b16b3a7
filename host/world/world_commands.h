// The program's world-leaderboard commands (they run instead of a game):
//   skerrow --server URL --submit ID|best N [--name NAME]   send a kept game, wait for its proof
//   skerrow --server URL --world N [--json]                   the level's board
//   skerrow --server URL --name NAME --submit-every-game on|off   remember the server and the name,
//                                                             and whether each finished game is sent
// and what --watch world N [RANK] needs: the world's game at that rank, downloaded.
// --server may be left out once a submission or --submit-every-game has remembered it.
// Exit status: 0 done (a game proven, a board printed), 1 a game refused, not kept or not proven in
// time, or a server that cannot be reached or does not answer as one (one line says which and what
// to do), 2 bad options.
#pragma once

#include <string>

#include "host/cli/options.h"

namespace world {

// Runs the command the options name; returns the exit status.
int runWorldCommand(const Options& o);
// The record and length of the game at `rank` of level's world board. False with one line of reason
// (escaped: it may hold the server's words).
bool fetchWorldGame(const Options& o, int level, int rank, std::string& record, double& seconds,
                    std::string& what, std::string& error);

}  // namespace world
