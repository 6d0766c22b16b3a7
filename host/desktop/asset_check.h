// The start-up check of the game's assets: every picture, sound and font the game names (its own
// list, from the game library) must be in the resource root and whole, or the program stops before
// a window opens with one line naming the file and the folder, instead of drawing a black window.
//
// "Whole" is judged from the file's own structure, not by decoding it: a PNG's chunks with their
// CRCs from the signature to IEND, an MP3's frame headers from the first to the last byte, a
// TrueType font's table directory and 'head' magic. The 58 files (4.6 MB) take about 4 ms; decoding
// every picture instead would take about 165 ms (bench/bench_assets.cpp), and the game decodes them
// when it first draws them anyway.
#pragma once

#include <string>
#include <vector>

// Why root/name is not a usable asset, or "" when it is.
std::string assetProblem(const std::string& root, const std::string& name);

// The first unusable asset of the list as one line ("iPad/boat3.png is missing in
// /usr/share/games/skerrow"), or "".
std::string checkAssets(const std::string& root, const std::vector<std::string>& assets);
