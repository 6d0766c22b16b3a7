// The data folder of a headless run or a bot game without --data-dir: a fresh folder made with
// mkdtemp, so a demo never reads or overwrites the player's settings and high scores, removed with
// everything in it when the program ends: normally, through an error exit, or on SIGINT, SIGTERM
// or SIGHUP (host/cli/stop_signals.h). Only SIGKILL, or a second signal, leaves it in the temporary
// folder, where the system's cleaning finds it. Costs one mkdtemp at start and one tree removal at
// the end.
#pragma once

#include <string>

// Makes the folder under $TMPDIR (else /tmp) and arranges its removal at exit. Empty (with a
// reason) when it cannot be made.
std::string makeScratchDataDir(std::string& error);
// Removes it now (the program's last step uses _exit, which runs no exit handlers). Idempotent.
void removeScratchDataDir();
