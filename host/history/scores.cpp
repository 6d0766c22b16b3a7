// The score table.
#include "host/history/scores.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "engine/internal/trace.h"
#include "host/cli/outputs.h"
#include "host/history/game_history.h"
#include "host/history/run_record.h"

namespace {

struct LevelScores {
    int                  level = 0;
    long long            played = 0, scoreSum = 0;
    int                  best = 0;      // the level's high score
    long long            bestDate = 0;  // when the kept best game started (0: not kept)
    std::vector<GameRow> games;         // newest first
};

std::string date(long long t) {
    if (!t) return "-";
    const time_t when = static_cast<time_t>(t);
    tm           utc{};
    gmtime_r(&when, &utc);
    char b[32];
    strftime(b, sizeof b, "%Y-%m-%d %H:%M", &utc);
    return b;
}

bool readLevel(HistoryDb& db, int level, const std::vector<std::pair<std::string, long long>>& settings,
               LevelScores& out, std::string& error) {
    out.level = level;
    if (!db.totals(level, out.played, out.scoreSum, error) || !db.games(level, out.games, error))
        return false;
    for (const auto& [key, value] : settings)
        if (key == "highscoreL" + std::to_string(level)) out.best = static_cast<int>(value);
    for (const GameRow& g : out.games) {
        if (g.score > out.best) out.best = g.score;  // a store whose high score was lost
        if (out.best > 0 && g.score == out.best && (!out.bestDate || g.best)) out.bestDate = g.started;
    }
    return true;
}

std::string lastTen(const LevelScores& l, const char* sep) {
    std::string s;
    for (size_t i = 0; i < l.games.size() && i < 10; ++i)
        s += (i ? sep : "") + std::to_string(l.games[i].score);
    return s;
}

void printTable(const std::vector<LevelScores>& levels) {
    printf("%-5s  %6s  %7s  %-16s  %7s  %s\n", "level", "played", "best", "best on (UTC)", "average",
           "last ten");
    for (const LevelScores& l : levels) {
        const std::string avg = l.played ? std::to_string((l.scoreSum + l.played / 2) / l.played) : "-";
        printf("%-5d  %6lld  %7d  %-16s  %7s  %s\n", l.level, l.played, l.best, date(l.bestDate).c_str(),
               avg.c_str(), lastTen(l, " ").c_str());
    }
}

void printJson(const std::vector<LevelScores>& levels) {
    std::string s = "{\"levels\":[";
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelScores& l = levels[i];
        char               avg[32];
        snprintf(avg, sizeof avg, "%.1f",
                 l.played ? static_cast<double>(l.scoreSum) / static_cast<double>(l.played) : 0.0);
        s += std::string(i ? "," : "") + "{\"level\":" + std::to_string(l.level) +
             ",\"played\":" + std::to_string(l.played) + ",\"best\":" + std::to_string(l.best) +
             ",\"bestStarted\":" + (l.bestDate ? std::to_string(l.bestDate) : "null") +
             ",\"average\":" + (l.played ? avg : "null") + ",\"lastTen\":[" + lastTen(l, ",") +
             "],\"games\":[";
        for (size_t k = 0; k < l.games.size(); ++k) {
            const GameRow& g = l.games[k];
            char           secs[32];
            snprintf(secs, sizeof secs, "%.3f", g.seconds);
            s += std::string(k ? "," : "") + "{\"id\":" + std::to_string(g.id) +
                 ",\"score\":" + std::to_string(g.score) +
                 ",\"previousBest\":" + std::to_string(g.previousBest) +
                 ",\"started\":" + std::to_string(g.started) + ",\"seconds\":" + secs +
                 ",\"taps\":" + std::to_string(g.taps) + ",\"best\":" + (g.best ? "true" : "false") +
                 ",\"version\":" + eng::jsonQuote(g.version) + "}";
        }
        s += "]}";
    }
    printf("%s]}\n", s.c_str());
}

// True when the player said yes (or --yes); exits 2 when nobody can be asked.
bool confirmed(const Options& o) {
    if (o.yes) return true;
    if (!isatty(STDIN_FILENO)) {
        fprintf(stderr, "skerrow: --reset %d asks first, and there is no terminal to ask on; add --yes\n",
                o.reset);
        exit(2);
    }
    printf("Forget every game of level %d and its high score? [y/N] ", o.reset);
    fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int runScores(const Options& o) {
    const std::string path = playerDataDir(o) + "/settings.db";
    HistoryDb         db;
    std::string       error;
    if (!db.open(path, error)) {
        fprintf(stderr, "skerrow: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (o.reset) {
        if (!confirmed(o)) {
            printf("Nothing was changed.\n");
            return 0;
        }
        if (!db.resetLevel(o.reset, error)) {
            fprintf(stderr, "skerrow: cannot reset level %d in %s: %s\n", o.reset, path.c_str(),
                    error.c_str());
            return 1;
        }
        printf("Level %d's games and high score are forgotten.\n", o.reset);
        return 0;
    }
    const auto               settings = readSettings(path);
    std::vector<LevelScores> levels(5);
    for (int level = 1; level <= 5; ++level)
        if (!readLevel(db, level, settings, levels[static_cast<size_t>(level - 1)], error)) {
            fprintf(stderr, "skerrow: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    o.json ? printJson(levels) : printTable(levels);
    return 0;
}
