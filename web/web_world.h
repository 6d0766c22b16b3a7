// The page's side of the world board, in the program: games played on the page are recorded and
// kept as the desktop keeps them (in a history of the page's visit, in memory), and each kept game is
// handed to the page's world panel (web/world.js), which sends it when the player opted in. And a
// world game watched: the panel fetched its record into /watch.rec before the program started; it
// is decoded (inputs only), its settings seeded into a folder in memory, and played in the canvas.
#pragma once

#include <string>

class GameLibrary;
namespace eng {
class FrameRunner;
class Platform;
}  // namespace eng

namespace webworld {

// The data folder to use: "/data", or a fresh folder in memory holding a watched game's settings.
std::string dataFolder();
// The level the watched game starts in (0: the title), once dataFolder() has been asked.
int watchedLevel();
// Records the run (or plays the watched game) through the runner; call once it exists.
void attach(const GameLibrary& game, eng::FrameRunner& runner, eng::Platform& platform);
// After each step: finds finished games and keeps them.
void afterStep();

}  // namespace webworld
