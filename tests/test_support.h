// Helpers shared by the end-to-end tests that drive the program with scripts: where they tap, how a
// script line is written, and the small trace queries the controls and scene-flow tests both ask.
// Everything here builds on runGame (tests/game_run.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game_run.h"

namespace testing_game {

// ---- where the tests tap (view pixels, top-left origin, 1024x768); checked by FlowLayout ---------

struct ViewPoint {
    double x, y;
};
constexpr ViewPoint kPlay{512, 460.8}, kMore{512, 560.64};
constexpr ViewPoint kSelectHome{512, 736};
constexpr ViewPoint kLevelButton[5] = {{216, 381}, {504, 381}, {792, 381}, {357, 589}, {646, 589}};
constexpr ViewPoint kStripHome{841, 739}, kStripMenu{899, 739}, kStripPause{949, 739}, kStripSound{999, 739};
constexpr ViewPoint kBoardRestart{522.24, 506.88}, kBoardMenu{522.24, 599.04}, kBoardHome{522.24, 691.2};

// One script line: "at <t> <command>".
std::string at(double t, const std::string& command);
// A script line tapping p at time t.
std::string tap(double t, ViewPoint p);

// ---- reading the trace ---------------------------------------------------------------------------

// True when every field of pattern is in e with the same value.
bool matches(const json& e, const json& pattern);
// Index of the first line at or after from that matches; trace.size() when none.
size_t find(const std::vector<json>& trace, const json& pattern, size_t from = 0);
// How many lines in [from, to) match.
size_t count(const std::vector<json>& trace, const json& pattern, size_t from = 0, size_t to = SIZE_MAX);
// The scene names in the order they came on stage.
std::vector<std::string> scenes(const GameRun& run);
// Lines for a failure message, one indented line each.
std::string joined(const std::vector<std::string>& lines);

// A PNG's pixels as RGB rows, one string a row (empty when it cannot be read).
struct PngRows {
    std::vector<std::string> rows;
};
PngRows readPngRows(const std::string& path);

// A run with its data directory given, so that settings carry over from run to run.
GameRun runIn(const std::string& dataDir, std::vector<std::string> args, const std::string& script,
              bool noJava = true);

}  // namespace testing_game
