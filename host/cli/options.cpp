// The command line.
#include "host/cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "proto/script.h"

#ifndef SKERROW_VERSION
// Stands in when the build passes no version of its own; --version prints whichever text is
// defined.
#define SKERROW_VERSION "dev"
#endif

namespace {

// Printed whole in two places: on stdout by --help, which exits 0, and on stderr under the message
// of usageError. The ranges and words it promises are enforced by separate literals in the
// functions below, so a changed limit has to be changed in both.
const char* kUsage =
    "usage: skerrow [options]\n"
    "  --headless          no window and no sound device; fixed 1/60 s steps, as fast as possible\n"
    "  --seconds S         stop after S seconds of game time (headless default: 60)\n"
    "  --frames N          stop after N frames\n"
    "  --level N           start in level N (1-5) instead of the title\n"
    "  --autoplay          a bot taps the boats that are about to meet\n"
    "  --script FILE       timed commands: 'at <s> tap <x> <y>',\n"
    "                      'at <s> key NAME' (back, menu, escape, enter, space, tab, backtab, left,\n"
    "                      right, up, down, digit0 ... digit9, p, m, r), 'at <s> focus-lost|focus-gained',\n"
    "                      'at <s> background|foreground|quit', 'at <s> screenshot F.png|dump F.json'\n"
    "  --trace FILE        write what the game does as JSON lines\n"
    "  --screenshot FILE   save a PNG of the last frame when the run ends\n"
    "  --dump FILE         save the scene graph as JSON when the run ends\n"
    "  --size WxH          the game's view in pixels (default 1024x768); the window scales it\n"
    "  --renderer R        how a window draws: auto (default), software or accelerated; auto takes\n"
    "                      the accelerated one (OpenGL, vsync) unless OpenGL runs on the processor\n"
    "                      (llvmpipe, softpipe, swrast), where SDL's software renderer on the\n"
    "                      window's framebuffer is far cheaper; SKERROW_RENDERER sets the default\n"
    "  --data-dir DIR      where settings and screenshots live (default $XDG_DATA_HOME/skerrow;\n"
    "                      headless runs and the bot: a fresh temporary folder, removed at exit)\n"
    "  --no-java           run without a Java VM (every Java call takes its failure path; Share\n"
    "                      and More then work without Java)\n"
    "  --verbose           the game's log lines and the Java side's on stderr too (also with\n"
    "                      SKERROW_VERBOSE=1); they always go to --trace\n"
    "  --naive-collision   test every boat pair each frame (for comparing against the fast check)\n"
    "  --record FILE       write the whole run as a script that --script plays again\n"
    "  --watch best N      play back level N's best game (Space pauses, Right or + speeds up,\n"
    "  --watch ID          Escape leaves); or the kept game with that id (see --scores --json)\n"
    "  --watch world N [RANK]   play back the world board's game at RANK (default 1) of level N\n"
    "  --scores            print the games played per level (--json for tools)\n"
    "  --scores --reset N  forget level N's games and high score (asks first; --yes for scripts)\n"
    "  --server URL        the world leaderboard (https://HOST[:PORT]; remembered by --submit and\n"
    "                      --submit-every-game)\n"
    "  --submit ID         send a kept game to the world board (or 'best N'), wait for its proof\n"
    "  --name NAME         your name on the world board (remembered; it belongs to your key)\n"
    "  --world N           print level N's world board (--json for tools)\n"
    "  --submit-every-game on|off   send each game you finish in the window (with --server, --name)\n"
    "  --help, --version\n"
    "\n"
    "keys:\n"
    "  Enter, Space        on the title: Play\n"
    "  1 to 5              on the level select: that level\n"
    "  Tab, Shift+Tab, arrows   move a focus over the buttons; Enter or Space presses it (in a\n"
    "                      level: only while paused or on the board)\n"
    "  Tab, Right, Down (Shift+Tab, Left, Up: back)   in a level in play: highlight a boat, the\n"
    "                      one nearest to a crash first, then the next\n"
    "  Enter               in a level in play: tap the highlighted boat\n"
    "  P, Space            pause or resume a level (its pause button)\n"
    "  Escape              pause or resume a level; on the level select Home, on the board the\n"
    "                      level select, on the title quit\n"
    "  M                   sound on or off in a level (its sound button)\n"
    "  Enter, R            play again from the game-over board (its restart button)\n"
    "  F11, Alt+Enter      full screen on or off\n"
    "  Backspace           the phone's back key (on the title: quit)\n"
    "  F10, Menu           the phone's menu key\n"
    "A level pauses by itself when the window loses the focus or is minimised.\n"
    "\n"
    "exit status: 0 done, 1 could not start, 2 bad options or script, 3 an output could not be written,\n"
    "  4 a picture, sound or the font is missing or damaged; --submit and --world: 0 proven or listed,\n"
    "  1 refused, nothing kept, not proven in time, or no server reached (one line says which)\n";

// Accepts a number only when the whole word is one: "12" and "1e3" pass, while "12abc" leaves end
// at the 'a' and fails. On failure out may still have been overwritten, so callers use it only
// after true.
bool parseNumber(const char* s, double& out) {
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a value left by an earlier call
    // would make a good number look bad.
    errno = 0;
    out = strtod(s, &end);
    // Each test stops a different input: *s the empty word, *end trailing text, errno a number too
    // large or too small for a double, and isfinite the spelled-out "inf" and "nan", which strtod
    // reads without an error.
    return *s && end && *end == '\0' && errno == 0 && std::isfinite(out);
}

// A level number: a whole 1 to 5.
bool levelNumber(const char* s, int& out) {
    double n = 0;
    // The floor comparison refuses 2.5 but lets "3.0" through as 3. Since out is written only
    // after every test has passed, a refused word leaves the caller's option as it was.
    if (!parseNumber(s, n) || n < 1 || n > 5 || n != std::floor(n)) return false;
    out = static_cast<int>(n);
    return true;
}

// --watch world N [RANK]: the rank is taken when the next word is a whole number.
void watchWorldOption(Options& o, int argc, char** argv, int& i) {
    // On entry i stands on the word "world". A missing level becomes the empty word, which
    // levelNumber refuses, so the message then shows ''.
    const char* level = i + 1 < argc ? argv[i + 1] : "";
    if (!levelNumber(level, o.watchWorld))
        usageError(std::string("--watch world wants a level, 1 to 5, got '") + quoteForMessage(level) + "'");
    ++i;
    double rank = 0;
    // A next word that is no number, such as --headless, is left for the main loop and the rank
    // keeps its default. A number outside 1 to 100 is an error instead of being passed over:
    // "world 2 5" takes both words, "world 2 500" stops the program.
    if (i + 1 < argc && parseNumber(argv[i + 1], rank)) {
        if (rank < 1 || rank > 100 || rank != std::floor(rank))
            usageError(std::string("--watch world N wants a rank from 1 to 100, got '") +
                       quoteForMessage(argv[i + 1]) + "'");
        o.watchWorldRank = static_cast<int>(rank);
        ++i;
    }
}

// v has already been taken from the command line, while next is only looked at (null at the end of
// the line). So i moves on only in the "best" form, which uses up a second word.
void submitOption(Options& o, const char* v, const char* next, int& i) {
    double n = 0;
    if (std::string(v) == "best") {
        if (!next || !levelNumber(next, o.submitBest))
            usageError(std::string("--submit best wants a level, 1 to 5, got '") +
                       quoteForMessage(next ? next : "") + "'");
        // Steps over the level, or the main loop would read it as an unknown option.
        ++i;
    } else if (!parseNumber(v, n) || n < 1 || n != std::floor(n) || n > 9e15) {
        // Up to 9e15 a double holds every whole number exactly (the limit is 2^53, about
        // 9.007e15), so the id that was typed survives the trip through n and the cast to long
        // long.
        usageError(std::string("--submit wants 'best N' or a kept game's id, got '") + quoteForMessage(v) +
                   "'");
    } else {
        o.submitId = static_cast<long long>(n);
    }
}

// Takes its words as submitOption does: "best 3" uses two and sets watchBest, a lone id uses one
// and sets watchId. The "world" form never gets here, because parseOptions picks it out first.
void watchOption(Options& o, const char* v, const char* next, int& i) {
    if (std::string(v) == "best") {
        if (!next || !levelNumber(next, o.watchBest))
            usageError(std::string("--watch best wants a level, 1 to 5, got '") +
                       quoteForMessage(next ? next : "") + "'");
        ++i;
        return;
    }
    // The same bound as for --submit, so that the id is converted exactly.
    double n = 0;
    if (!parseNumber(v, n) || n < 1 || n != std::floor(n) || n > 9e15)
        usageError(std::string("--watch wants 'best N' or a game's id, got '") + quoteForMessage(v) + "'");
    o.watchId = static_cast<long long>(n);
}

void checkWorldCombinations(const Options& o) {
    // Each bracket adds 0 or 1. An id and a best level are both --submit and count once;
    // --submit-every-game counts for "off" (0) as well as "on" (1), since only a negative value
    // means it was not given.
    const int commands = (o.submitId || o.submitBest) + (o.world > 0) + (o.submitEveryGame >= 0);
    if (commands > 1) usageError("--submit, --world and --submit-every-game go one at a time");
    if (o.worldCommand() && (o.scores || o.watching() || o.headless || o.autoplay || !o.script.empty()))
        usageError("--submit, --world and --submit-every-game run on their own, without a game");
    if (!o.name.empty() && !(o.submitId || o.submitBest || o.submitEveryGame >= 0))
        usageError("--name goes with --submit or --submit-every-game");
}

// Runs on the finished options, so the order in which they were typed makes no difference. The
// first rule broken ends the program, and later ones are not reported.
void checkCombinations(const Options& o) {
    checkWorldCombinations(o);
    // --world has a JSON form of its own, so this pair must leave before the next rule, which ties
    // --json to --scores.
    if (o.json && o.world) return;
    if ((o.json || o.reset) && !o.scores)
        usageError(std::string(o.json ? "--json" : "--reset") + " goes with --scores");
    // Together with the rule above, which ties --reset to --scores, this makes --yes need both of
    // them.
    if (o.yes && !o.reset) usageError("--yes goes with --scores --reset N");
    if (o.json && o.reset) usageError("--json and --reset do not go together");
    if (o.watching() && (!o.script.empty() || o.autoplay || o.level || !o.record.empty()))
        usageError(
            "--watch plays a kept game as it was: no --script, --autoplay, --level or --record with it");
    if (o.scores && o.watching()) usageError("--scores and --watch do not go together");
}

// The options that name a file or a folder.
struct PathOption {
    const char* name;
    // A pointer to member: it names which string of Options to fill, without needing an Options
    // object when the table is built.
    std::string Options::*field;
    // Completes the message "wants ..., got ''" when the value is empty.
    const char*           what;
};
// parseOptions handles every row alike, including the refusal of an empty value, so an option
// listed here needs no branch in its chain.
const PathOption kPathOptions[] = {
    {"--script", &Options::script, "a script file"},       {"--trace", &Options::trace, "a file name"},
    {"--screenshot", &Options::screenshot, "a file name"}, {"--dump", &Options::dump, "a file name"},
    {"--data-dir", &Options::dataDir, "a folder"},         {"--record", &Options::record, "a file name"},
};

// Null tells parseOptions to go on to its own chain of names. A match points into the static
// table, so it stays valid and is not to be freed.
const PathOption* pathOption(const std::string& name) {
    for (const PathOption& p : kPathOptions)
        if (name == p.name) return &p;
    return nullptr;
}

bool rendererName(const std::string& s) { return s == "auto" || s == "software" || s == "accelerated"; }

}  // namespace

// Turns control bytes into visible text, so a newline inside an argument shows as \x0a and the
// message stays on one line. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
std::string printable(const std::string& line) {
    std::string out;
    for (char ch : line) {
        // Where char is signed, bytes above 0x7f are negative and would pass the test for being
        // below 0x20; the cast prevents that.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Never returning is part of the contract: callers go straight on to use the value they have just
// checked, with no return or else after the call.
[[noreturn]] void usageError(const std::string& what) {
    // Only the message goes through printable; the usage text needs its line breaks.
    fprintf(stderr, "skerrow: %s\n%s", printable(what).c_str(), kUsage);
    exit(2);
}

// The environment is read first and the arguments after it, left to right, so an option overrides
// its variable and a repeated option with a value keeps the last one.
Options parseOptions(int argc, char** argv) {
    Options     o;
    const char* verbose = getenv("SKERROW_VERBOSE");
    // Unset, empty and "0" leave it off; any other text, even "no", turns it on. There is no
    // option to turn it off again.
    o.verbose = verbose && *verbose && std::string(verbose) != "0";
    if (const char* env = getenv("SKERROW_RENDERER"); env && *env) {
        // Checked before any argument is read, so a bad value here stops the program even when
        // --renderer would have replaced it.
        if (!rendererName(env))
            usageError(std::string("SKERROW_RENDERER wants auto, software or accelerated, got '") +
                       quoteForMessage(env) + "'");
        o.renderer = env;
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next word as the value and moves i onto it, so the loop's own ++i then lands
        // on the following option. It takes the word whatever it looks like, even one that starts
        // with dashes.
        auto        value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(a + " needs a value");
            return argv[++i];
        };
        if (const PathOption* p = pathOption(a)) {
            const char* v = value();
            // An empty name would write nowhere (or read nothing) and say nothing.
            if (!*v) usageError(a + " wants " + p->what + ", got ''");
            o.*(p->field) = v;
            continue;
        }
        // Scratch for the numeric branches below; it reaches the options only after their range
        // checks.
        double n = 0;
        if (a == "--help" || a == "-h") {
            printf("%s", kUsage);
            exit(0);
        } else if (a == "--version") {
            printf("skerrow %s\n", SKERROW_VERSION);
            exit(0);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--no-java") {
            o.noJava = true;
        } else if (a == "--naive-collision") {
            o.naiveCollision = true;
        } else if (a == "--seconds") {
            const char* v = value();
            if (!parseNumber(v, n) || n <= 0)
                usageError(std::string("--seconds wants a positive number, got '") + quoteForMessage(v) +
                           "'");
            o.seconds = n;
        } else if (a == "--frames") {
            const char* v = value();
            if (!parseNumber(v, n) || n < 1 || n != std::floor(n) || n > 1e12)
                usageError(std::string("--frames wants a whole number of at least 1, got '") +
                           quoteForMessage(v) + "'");
            o.frames = static_cast<long>(n);
        } else if (a == "--level") {
            const char* v = value();
            if (!levelNumber(v, o.level))
                usageError(std::string("--level wants 1 to 5, got '") + quoteForMessage(v) + "'");
        } else if (a == "--size") {
            const char* v = value();
            int         w = 0, h = 0;
            char        extra = 0;
            // The %c is there to catch trailing text: "800x600" converts two items, "800x600px"
            // three and "800" one, so only exactly two means a clean WxH.
            if (sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192)
                usageError(std::string("--size wants WxH between 64x64 and 8192x8192, got '") +
                           quoteForMessage(v) + "'");
            o.width = w;
            o.height = h;
            // Lets later code tell a size that was asked for from the default, even when the two
            // are equal.
            o.sizeGiven = true;
        } else if (a == "--renderer") {
            const char* v = value();
            if (!rendererName(v))
                usageError(std::string("--renderer wants auto, software or accelerated, got '") +
                           quoteForMessage(v) + "'");
            // Replaces whatever SKERROW_RENDERER set above.
            o.renderer = v;
        } else if (a == "--watch" && i + 1 < argc && std::string(argv[i + 1]) == "world") {
            ++i;
            watchWorldOption(o, argc, argv, i);
        } else if (a == "--watch") {
            const char* v = value();
            // value() has already moved i onto v, so argv[i + 1] is the word after it. Calling it
            // inside this argument list would leave the order of the two open.
            watchOption(o, v, i + 1 < argc ? argv[i + 1] : nullptr, i);
        } else if (a == "--server") {
            o.server = value();
        } else if (a == "--name") {
            o.name = value();
        } else if (a == "--submit") {
            const char* v = value();
            submitOption(o, v, i + 1 < argc ? argv[i + 1] : nullptr, i);
        } else if (a == "--world") {
            const char* v = value();
            if (!levelNumber(v, o.world))
                usageError(std::string("--world wants a level, 1 to 5, got '") + quoteForMessage(v) + "'");
        } else if (a == "--submit-every-game") {
            const std::string v = value();
            if (v != "on" && v != "off")
                usageError("--submit-every-game wants on or off, got '" + quoteForMessage(v) + "'");
            // "off" is stored as 0 and not as if the option were absent, so that it still counts
            // as a command in checkWorldCombinations.
            o.submitEveryGame = v == "on" ? 1 : 0;
        } else if (a == "--scores") {
            o.scores = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "--reset") {
            const char* v = value();
            if (!levelNumber(v, o.reset))
                usageError(std::string("--reset wants a level, 1 to 5, got '") + quoteForMessage(v) + "'");
        } else {
            usageError("unknown option '" + quoteForMessage(a) + "'");
        }
    }
    // Waits for the end of the loop because a rule may involve an option typed later, as in
    // "--json --scores".
    checkCombinations(o);
    return o;
}
