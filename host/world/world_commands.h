// The program's world-leaderboard commands (they run instead of a game):
//   skerrow --server URL --submit ID|best N [--name NAME]   send a kept game, wait for its proof
//   skerrow --server URL --world N [--json]                   the level's board
//   skerrow --server URL --name NAME --submit-every-game on|off   remember the server and the name,
//                                                             and whether each finished game is sent
// and what --watch world N [RANK] needs: the world's game at that rank, downloaded.
// --server may be left out once it is remembered. Exit status: 0 done (a game proven), 1 a game
// refused or a server that cannot be reached (one line says which), 2 bad options.
#pragma once

#include <string>

#include "host/cli/options.h"

namespace world {

// Runs the command the options name; returns the exit status.
int runWorldCommand(const Options& o);
// The record and length of the game at `rank` of level's world board. False with one line of reason.
bool fetchWorldGame(const Options& o, int level, int rank, std::string& record, double& seconds,
                    std::string& what, std::string& error);

}  // namespace world
