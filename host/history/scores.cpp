// The score table.
#include "host/history/scores.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "host/cli/outputs.h"
#include "host/history/game_history.h"
#include "proto/run_record.h"

namespace {

// Filled by readLevel and then only read. Out-of-range values are marked here and do not stop the
// listing, so the printers and sayRefused must look at the flags before they use the numbers.
struct LevelScores {
    int                  level = 0;
    LevelTotals          totals;
    int                  best = 0;          // the level's high score: the stored one, or a kept game's
    bool                 bestValid = true;  // false: the stored high score is out of range
    long long            bestDate = 0;      // when the kept game that holds it started
    long long            bestGame = 0;      // its id (0: no kept game holds the high score)
    int                  refusedGames = 0;  // kept rows whose values are out of range
    std::vector<GameRow> games;             // newest first
};

// The player's own clock, with its zone's name ("2027-01-02 23:45 CET"): a time is read where it is
// printed (--json keeps the instant itself, seconds since 1970 UTC).
std::string date(long long t) {
    const time_t when = static_cast<time_t>(t);
    tm           local{};
    char         b[64];
    tzset();
    if (!localtime_r(&when, &local) || strftime(b, sizeof b, "%Y-%m-%d %H:%M %Z", &local) == 0) return "?";
    return b;
}

// False means the history could not be read, with the reason in `error`. Values out of range are
// no failure: they are noted in `out`.
bool readLevel(HistoryDb& db, int level, const std::vector<std::pair<std::string, long long>>& settings,
               LevelScores& out, std::string& error) {
    out.level = level;
    if (!db.totals(level, out.totals, error) || !db.games(level, out.games, error, &out.refusedGames))
        return false;
    for (const auto& [key, value] : settings)
        if (key == "highscoreL" + std::to_string(level)) {
            // For level 3 the key is "highscoreL3". A value of -5 clears the flag and leaves the
            // best at 0; with no such key the best is 0 and still valid.
            out.bestValid = value >= 0 && value <= INT_MAX;
            out.best = out.bestValid ? static_cast<int>(value) : 0;
        }
    // The kept game that holds the high score: the one marked best, else the earliest of that score.
    for (const GameRow& g : out.games) {
        // This also raises the best when the stored one was refused, so a kept game can be found
        // as its holder while bestValid stays false.
        if (g.score > out.best) out.best = g.score;  // a store whose high score was lost
    }
    // The list is newest first, so walking it backwards meets the earliest game first. If games 5
    // and 9 both scored 40, game 5 is taken, and game 9 replaces it only when it is marked best. A
    // best of 0 has no holder.
    for (auto g = out.games.rbegin(); g != out.games.rend(); ++g)
        if (out.best > 0 && g->score == out.best && (!out.bestGame || g->best)) {
            out.bestGame = g->id;
            out.bestDate = g->started;
        }
    return true;
}

// Newest first. No games give an empty string, which inside the JSON brackets makes an empty
// array.
std::string lastTen(const LevelScores& l, const char* sep) {
    std::string s;
    for (size_t i = 0; i < l.games.size() && i < 10; ++i)
        s += (i ? sep : "") + std::to_string(l.games[i].score);
    return s;
}

// Where the high score came from: the kept game's date, "not kept" when no kept game reached it
// (a game closed or killed before its board raised it), "-" for none.
std::string bestOn(const LevelScores& l) {
    // Must come first, since a level with a refused high score may still have a bestGame found
    // among the kept games.
    if (!l.bestValid) return "refused";
    if (l.bestGame) return date(l.bestDate);
    return l.best > 0 ? "not kept" : "-";
}

void printTable(const std::vector<LevelScores>& levels) {
    printf("%-5s  %6s  %7s  %-22s  %7s  %s\n", "level", "played", "best", "best on (local time)", "average",
           "last ten");
    bool unkept = false;
    for (const LevelScores& l : levels) {
        const LevelTotals& t = l.totals;
        const std::string  played = t.valid ? std::to_string(t.played) : "refused";
        const std::string  avg = !t.valid   ? "refused"
                                 : t.played ? std::to_string((t.scoreSum + t.played / 2) / t.played)
                                            : "-";
        const std::string  best = l.bestValid ? std::to_string(l.best) : "refused";
        const std::string  refused = l.refusedGames ? std::string(l.games.empty() ? "" : " ") + "(" +
                                                         std::to_string(l.refusedGames) + " refused)"
                                                    : "";
        printf("%-5d  %6s  %7s  %-22s  %7s  %s%s\n", l.level, played.c_str(), best.c_str(), bestOn(l).c_str(),
               avg.c_str(), lastTen(l, " ").c_str(), refused.c_str());
        unkept |= l.bestValid && !l.bestGame && l.best > 0;
    }
    if (unkept)
        printf(
            "not kept: the high score was reached in a game that ended before its board (closed or\n"
            "  stopped); it counts, but there is no record of it to watch and it is not among the played.\n");
}

// A number rounded to `places` decimals, as the table shows it.
double rounded(double v, double places) {
    const double scale = std::pow(10.0, places);
    return std::round(v * scale) / scale;
}

nlohmann::ordered_json gameJson(const GameRow& g) {
    return {{"id", g.id},
            {"score", g.score},
            {"previousBest", g.previousBest},
            {"started", g.started},
            {"seconds", rounded(g.seconds, 3)},
            {"taps", g.taps},
            {"best", g.best},
            {"version", g.version}};
}

nlohmann::ordered_json levelJson(const LevelScores& l) {
    const LevelTotals& t = l.totals;
    auto orNull = [](bool known, auto v) { return known ? nlohmann::ordered_json(v) : nullptr; };
    nlohmann::ordered_json refused = nlohmann::ordered_json::array(), lastTen = refused, games = refused;
    if (!t.valid) refused.push_back("totals");
    if (!l.bestValid) refused.push_back("best");
    if (l.refusedGames) refused.push_back("games");
    for (size_t i = 0; i < l.games.size(); ++i) {
        if (i < 10) lastTen.push_back(l.games[i].score);
        games.push_back(gameJson(l.games[i]));
    }
    const double average = t.played ? static_cast<double>(t.scoreSum) / static_cast<double>(t.played) : 0.0;
    return {{"level", l.level},
            {"played", orNull(t.valid, t.played)},
            {"best", orNull(l.bestValid, l.best)},
            {"bestGame", orNull(l.bestGame != 0, l.bestGame)},
            {"bestStarted", orNull(l.bestGame != 0, l.bestDate)},
            {"average", orNull(t.valid && t.played, rounded(average, 1))},
            {"refused", refused},
            {"refusedGames", l.refusedGames},
            {"lastTen", lastTen},
            {"games", games}};
}

void printJson(const std::vector<LevelScores>& levels) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const LevelScores& l : levels) all.push_back(levelJson(l));
    const nlohmann::ordered_json out = {{"levels", all}};
    printf("%s\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// One line on stderr for each level with values out of range, which are shown as refused.
void sayRefused(const std::string& path, const std::vector<LevelScores>& levels) {
    // The parts are joined into one line, such as "its totals, 2 kept games", and a level without
    // refused values says nothing. Writing to stderr keeps the JSON on stdout parseable.
    for (const LevelScores& l : levels) {
        std::string what;
        if (!l.totals.valid) what = "its totals";
        if (!l.bestValid) what += std::string(what.empty() ? "" : ", ") + "its high score";
        if (l.refusedGames)
            what += std::string(what.empty() ? "" : ", ") + std::to_string(l.refusedGames) + " kept game" +
                    (l.refusedGames == 1 ? "" : "s");
        if (!what.empty())
            fprintf(stderr, "skerrow: %s: level %d: %s out of range, shown as refused\n", path.c_str(),
                    l.level, what.c_str());
    }
}

// True when the player said yes (or --yes); exits 2 when nobody can be asked.
bool confirmed(const Options& o) {
    // Comes before the terminal check so that --yes works from a script or a pipe.
    if (o.yes) return true;
    if (!isatty(STDIN_FILENO)) {
        fprintf(stderr, "skerrow: --reset %d asks first, and there is no terminal to ask on; add --yes\n",
                o.reset);
        exit(2);
    }
    printf("Forget every game of level %d and its high score? [y/N] ", o.reset);
    // The question ends without a newline, so it could stay in the buffer while the program waits
    // for the answer.
    fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    // Only these three spellings agree. An empty line or the end of input leaves another answer,
    // which counts as no.
    return answer == "y" || answer == "Y" || answer == "yes";
}

// Returns the exit status: 0 when done, when there was nothing to forget and when the player
// declined, 1 when the store could not be opened or changed. The question comes before the store
// is touched.
int reset(const Options& o, const std::string& path) {
    HistoryDb   db;
    std::string error;
    if (!confirmed(o)) {
        printf("Nothing was changed.\n");
        return 0;
    }
    // Nothing stored, nothing to forget, and nothing made.
    if (eng::StoreFile::specialFileAt(path).empty() && access(path.c_str(), F_OK) != 0) {
        printf("Level %d's games and high score are forgotten.\n", o.reset);
        return 0;
    }
    // The level is reset only if the open succeeded, and `error` holds the reason of whichever
    // step failed. A path where specialFileAt finds a problem also comes here, past the early
    // return.
    if (!db.open(path, error) || !db.resetLevel(o.reset, error)) {
        fprintf(stderr, "skerrow: cannot reset level %d in %s: %s\n", o.reset, path.c_str(), error.c_str());
        return 1;
    }
    printf("Level %d's games and high score are forgotten.\n", o.reset);
    return 0;
}

}  // namespace

int runScores(const Options& o) {
    // Reading makes nothing: no folder, no file, no table, no -wal.
    const std::string dir = playerDataDir(o), path = dir.empty() ? "" : dir + "/settings.db";
    // Handled before the read-only open below, because a reset needs a store it can write to.
    if (o.reset) return reset(o, path);
    HistoryDb   db;
    std::string error;
    if (!db.openReadOnly(path, error)) {
        fprintf(stderr, "skerrow: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // Read once for all levels, through a connection of its own that is closed again before the
    // history is queried.
    const auto               settings = readSettings(path);
    // Level 1 is in slot 0 and level 5 in slot 4. All five are read before anything is printed, so
    // a read failure leaves no partial table or JSON on stdout.
    std::vector<LevelScores> levels(5);
    for (int level = 1; level <= 5; ++level)
        if (!readLevel(db, level, settings, levels[static_cast<size_t>(level - 1)], error)) {
            fprintf(stderr, "skerrow: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    sayRefused(path, levels);
    o.json ? printJson(levels) : printTable(levels);
    return 0;
}
