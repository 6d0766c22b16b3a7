// --scores: the game history as a table per level (or JSON for tools), and --scores --reset N,
// which forgets a level's history and high score after asking (--yes for scripts; without a
// terminal and without --yes it refuses). Runs without a window, a sound device or the game.
#pragma once

#include "host/cli/options.h"

// The exit status of the --scores run.
int runScores(const Options& o);
