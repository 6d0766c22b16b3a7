// Script lines, trace queries and runs with a shared data directory, for the end-to-end tests that
// drive the program with scripts.
#include "tests/test_support.h"

#include <SDL.h>
#include <SDL_image.h>

#include <utility>

namespace testing_game {

std::string at(double t, const std::string& command) {
    // std::to_string writes six decimals, so at(0.5, "x") gives "at 0.500000 x". The closing
    // newline lets callers join lines into a script with plain +.
    return "at " + std::to_string(t) + " " + command + "\n";
}

std::string tap(double t, ViewPoint p) {
    return at(t, "tap " + std::to_string(p.x) + " " + std::to_string(p.y));
}

bool matches(const json& e, const json& pattern) {
    // Fields of e that pattern lacks are ignored, and an empty pattern matches any line. contains
    // goes first because [] on a const json must not be given a missing key.
    for (const auto& [key, value] : pattern.items())
        if (!e.contains(key) || e[key] != value) return false;
    return true;
}

size_t find(const std::vector<json>& trace, const json& pattern, size_t from) {
    for (size_t i = from; i < trace.size(); ++i)
        if (matches(trace[i], pattern)) return i;
    return trace.size();
}

size_t count(const std::vector<json>& trace, const json& pattern, size_t from, size_t to) {
    size_t n = 0;
    // The size check lets to keep its SIZE_MAX default; from at or past to counts 0.
    for (size_t i = from; i < trace.size() && i < to; ++i) n += matches(trace[i], pattern);
    return n;
}

std::vector<std::string> scenes(const GameRun& run) {
    std::vector<std::string> names;
    for (const json& e : run.events("scene")) names.push_back(e.value("name", ""));
    return names;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += "\n  " + l;
    return s;
}

GameRun runIn(const std::string& dataDir, std::vector<std::string> args, const std::string& script,
              bool noJava) {
    RunSpec spec;
    spec.dataDir = dataDir;
    spec.args = std::move(args);
    spec.script = script;
    spec.noJava = noJava;
    return runGame(spec);
}

PngRows readPngRows(const std::string& path) {
    PngRows      out;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return out;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    // The conversion made a surface of its own, so the loaded one can go even when that failed.
    SDL_FreeSurface(loaded);
    if (!rgb) return out;
    // Rows start pitch bytes apart, which may include padding: 5 pixels are 15 bytes, though pitch
    // may be 16. Copying w * 3 bytes keeps padding out of comparisons.
    for (int y = 0; y < rgb->h; ++y)
        out.rows.emplace_back(static_cast<const char*>(rgb->pixels) + y * rgb->pitch,
                              static_cast<size_t>(rgb->w) * 3);
    SDL_FreeSurface(rgb);
    return out;
}

}  // namespace testing_game
