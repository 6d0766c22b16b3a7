// Play, end to end: taps, scoring and high scores, crashes, the game-over board, restart, sharing and
// the level-1 advertisements. Most cases run the real program headless with a script and read its
// trace and scene dumps; tap points are worked out from a dump taken at the moment of the tap. The
// crash-geometry cases build a level in this process and place its boats by hand.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/level_scenes.h"
#include "engine/director.h"
#include "engine/internal/director_control.h"
#include "engine/internal/platform.h"
#include "engine/internal/trace.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/store.h"
#include "engine/texture.h"
#include "levels/level_layer.h"
#include "tests/build_paths.h"
#include "tests/engine_session.h"
#include "tests/game_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_game::readFile;

// ---- files and folders ----------------------------------------------------------------------------

// The folder every run of this process writes into; kept when a test failed, so it can be read.
testing_game::ScratchRoot& scratch = testing_game::addScratchRoot("skerrow-play", "play test files");

// Writes key/value rows into a settings database the way a previous run would have left them.
void seedStore(const fs::path& dataDir, const std::vector<std::pair<std::string, long>>& rows) {
    // SQLite creates a missing database file but not its folder, so the folder is made first. The
    // assertions in here leave just this helper when they fail; the test that called it carries on
    // with whatever was written so far.
    fs::create_directories(dataDir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / "settings.db").c_str(), &db), SQLITE_OK);
    // The value column has no declared type, so SQLite keeps a value as it was bound, here an
    // integer. IF NOT EXISTS lets the helper also run on a folder that already has a database.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    for (const auto& [key, value] : rows) {
        sqlite3_stmt* st = nullptr;
        // The key is the primary key, so OR REPLACE makes a repeated key end with its last value
        // instead of an error. The statement is prepared anew for each row and finalized in the
        // same pass, since sqlite3_close refuses a connection that still has open statements.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", -1, &st,
                                     nullptr),
                  SQLITE_OK);
        // Parameters count from 1 when bound, while result columns count from 0, as in
        // storedInteger. SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, value);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// The integer stored under key, read straight from the database file.
std::optional<long> storedInteger(const fs::path& dataDir, const std::string& key) {
    // The result stays empty when the file, the table or the key is missing, so a caller can tell
    // "nothing stored" from a stored 0. Going to the file, and not to the trace, shows what a
    // later run would find there.
    sqlite3*            db = nullptr;
    std::optional<long> out;
    // Opened read-only, a missing file is an error and is not created, so looking at a data folder
    // leaves it unchanged.
    if (sqlite3_open_v2((dataDir / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key=?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
    }
    // Closed on the failed path too: sqlite3_open_v2 normally hands back a handle even when it
    // reports an error, and closing a null one does nothing.
    sqlite3_close(db);
    return out;
}

// ---- running the program --------------------------------------------------------------------------

// Runs the program with args and waits for it; its stdout and stderr go to files in dir.
int runProgram(const std::vector<std::string>& args, const fs::path& dir) {
    // GameRun::stderrText() reads stderr.txt back by this same name, so the two must change
    // together. Both files lie in the run's own folder and stay apart from other runs.
    const pid_t pid = testing_game::startGame(args, dir / "stdout.txt", dir / "stderr.txt");
    // No game here needs more than a few seconds; one that runs away is killed and fails its test.
    return testing_game::waitForExit(pid, 60);
}

// A script time that falls on frame n: a hair early, so that printing never pushes it a frame late.
std::string at(int frame) {
    // Frame 90 becomes 90 / 60 - 0.0001 = "1.49990", and frame 0 or below becomes "0.00000".
    // Rounding to five decimals moves a time by at most 0.000005 s, far less than the 0.0001 s
    // taken off, so the printed time stays before its frame.
    char b[32];
    snprintf(b, sizeof b, "%.5f", frame > 0 ? frame / 60.0 - 1e-4 : 0.0);
    return b;
}
int frameOf(double t) { return static_cast<int>(std::lround(t * 60)); }

// Used for both coordinate systems, and the type does not tell them apart: dump positions have y
// growing upwards from the background's bottom, tap positions have y growing downwards from the
// view's top. Dump::toView() turns the first into the second.
struct Pt {
    double x = 0, y = 0;
};

// A scene dump with the lookups the tests need.
// Move-only: the index points into the parsed document.
class Dump {
public:
    // A default dump is the "no such dump" value: GameRun::dump() returns it for a missing file,
    // and valid() is false for it.
    Dump() = default;
    // A copy would carry an index and a background pointer that still lead into the other object's
    // document.
    Dump(const Dump&) = delete;
    Dump& operator=(const Dump&) = delete;
    // Moving hands over the JSON array's storage, so its elements stay at their addresses and the
    // pointers in byId_ and background_ remain right. The source keeps its old raw background
    // pointer, so a moved-from dump must not be queried.
    Dump(Dump&&) = default;
    Dump& operator=(Dump&&) = default;
    // Stores the document first and only then takes the address of each node in it; indexing the
    // parameter j would leave pointers into a moved-from object.
    explicit Dump(json j) : j_(std::move(j)) {
        for (const json& n : j_["nodes"]) byId_[n["id"].get<long>()] = &n;
        // rfind(prefix, 0) == 0 is a starts-with test, so whichever level's picture is used is
        // found by the common start of its name. Nodes without a file count as an empty name and
        // do not match.
        for (const json& n : j_["nodes"])
            if (n.value("file", "").rfind("iPad/levelbg-", 0) == 0) background_ = &n;
    }
    // Check this first. background() and the lookups built on it, such as boats(), labels(),
    // inBackground() and toView(), follow the pointer without testing it for null.
    bool        valid() const { return background_ != nullptr; }
    double      t() const { return j_["t"].get<double>(); }
    std::string scene() const { return j_["scene"].get<std::string>(); }
    const json& background() const { return *background_; }
    // Throws when the id is not in this dump. A test that follows a node from one dump to a later
    // one therefore also fails if that node has gone.
    const json& node(long id) const { return *byId_.at(id); }

    // Children of the background with the given type (any type when empty), in creation order.
    std::vector<const json*> onBackground(const std::string& type = "") const {
        // Nodes further down, such as the items inside menus, are not returned, because the parent
        // has to be the background itself. The explicit sort by id keeps the order independent of
        // how the dump lists its nodes; labels() depends on it to tell score from high score.
        std::vector<const json*> out;
        for (const json& n : j_["nodes"])
            if (n["parent"] == background()["id"] && (type.empty() || n["type"] == type)) out.push_back(&n);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return (*a)["id"] < (*b)["id"]; });
        return out;
    }
    // A boat is recognised by its picture: a sprite directly on the background whose file begins
    // with iPad/boat. The result includes wrecks and boats already on their exit, so callers that
    // care have to look at the actions or the id.
    std::vector<const json*> boats() const {
        std::vector<const json*> out;
        for (const json* n : onBackground("sprite"))
            if ((*n)["file"].get<std::string>().rfind("iPad/boat", 0) == 0) out.push_back(n);
        return out;
    }
    // The tag names a lane, not a single boat. When a lane has several boats, the one with the
    // lowest id, so the oldest, is returned; null means the lane has none in this dump.
    const json* boatWithTag(int tag) const {
        for (const json* b : boats())
            if ((*b)["tag"] == tag) return b;
        return nullptr;
    }
    // Looks through the whole scene and not just the background's children, which is how buttons
    // inside menus are found. The order is the one in the dump.
    std::vector<const json*> withFile(const std::string& file) const {
        std::vector<const json*> out;
        for (const json& n : j_["nodes"])
            if (n.value("file", "") == file) out.push_back(&n);
        return out;
    }
    // Labels on the background with z; the first is the score, the second the high score.
    std::vector<const json*> labels(int z) const {
        // Two layers matter to the tests: z 1 holds the two labels of the HUD and z 3 the two of
        // the game-over board. Within each, index 0 is the score and index 1 the high score.
        std::vector<const json*> out;
        for (const json* n : onBackground("label"))
            if ((*n)["z"] == z) out.push_back(n);
        return out;
    }
    // A node's position in the background's space (menus add their own position).
    Pt inBackground(const json& n) const {
        // Climbs parent by parent and adds up positions until it reaches the background; scale and
        // rotation of the parents are not applied. For an item at (0, 0) in a menu on the
        // background the result is the menu's own position. The node must lie below the
        // background, or the climb runs past it.
        Pt p{n["x"].get<double>(), n["y"].get<double>()};
        for (long parent = n["parent"]; parent != background()["id"].get<long>();) {
            const json& up = node(parent);
            p.x += up["x"].get<double>();
            p.y += up["y"].get<double>();
            parent = up["parent"];
        }
        return p;
    }
    // View pixels (top-left origin) of a point in the background's space.
    Pt toView(Pt bg) const {
        // The first node of the dump supplies the view's height, needed to turn y over. With a
        // height of 768 and both scales 1, background point (120, 700) becomes view point (120,
        // 68).
        const double viewHeight = j_["nodes"][0]["height"].get<double>();
        return {bg.x * background()["scaleX"].get<double>(),
                viewHeight - bg.y * background()["scaleY"].get<double>()};
    }
    // The parent menu of an item (a board or HUD button), for visibility.
    const json& parentOf(const json& n) const { return node(n["parent"].get<long>()); }

private:
    // Owns the nodes; the index and the background pointer below refer into it, so the document
    // must not be changed once they are filled.
    json                        j_;
    std::map<long, const json*> byId_;
    const json*                 background_ = nullptr;
};

// This is how the tests tell a sailing boat from a stopped or frozen one: stopping a boat leaves
// it with an empty list.
bool hasActions(const json& n) { return !n["actions"].empty(); }

// The move a boat is on now: its sequence's current move-to, if any.
const json* currentMove(const json& boat) {
    // The dump gives a sequence as its list of steps plus the index of the running one: with
    // current 1 the second step is examined. Null means that the boat has no sequence, or that the
    // running step of each is something other than a move.
    for (const json& a : boat["actions"])
        if (a["type"] == "sequence") {
            const json& step = a["actions"][a["current"].get<size_t>()];
            if (step["type"] == "moveTo") return &step;
        }
    return nullptr;
}

// The enlarged area in which a tap takes a boat: three times its picture, centred, edges included.
struct Box {
    // All four edges count as inside. A positive grow widens the box on every side, so asking
    // whether a neighbour contains a point with grow 1 and getting no means it is more than one
    // unit away.
    double minX, minY, maxX, maxY;
    bool   contains(Pt p, double grow = 0) const {
          return p.x >= minX - grow && p.x <= maxX + grow && p.y >= minY - grow && p.y <= maxY + grow;
    }
};
// The position is the centre of the picture, hence one and a half sizes to each side. A boat 100
// by 40 at (500, 300) gives x from 350 to 650 and y from 240 to 360.
Box hitArea(const json& boat) {
    const double x = boat["x"], y = boat["y"], w = boat["width"], h = boat["height"];
    return {x - 1.5 * w, y - 1.5 * h, x + 1.5 * w, y + 1.5 * h};
}

// Ids of the boats whose hit area holds p (grown by a tolerance for the dump's rounding).
std::vector<long> boatsUnder(const Dump& d, Pt p, double grow, const std::set<long>& gone = {}) {
    // Returns ids instead of pointers, so a result can be compared with boats of another dump.
    // Boats listed in gone are passed over.
    std::vector<long> out;
    for (const json* b : d.boats())
        if (!gone.count((*b)["id"]) && hitArea(*b).contains(p, grow)) out.push_back((*b)["id"]);
    return out;
}

// What one headless run left behind.
struct GameRun {
    // dir holds the script, the trace, the program's output and the dumps, while data is the
    // settings folder, which may be shared with other runs. The status stays -1 until the program
    // has been run, so an unused object does not look like a success.
    fs::path          dir, data;
    int               status = -1;
    std::vector<json> trace;

    // A dump that was not written comes back invalid instead of throwing, so the test can report
    // it with an assertion on valid(). A file that exists but is not JSON does throw.
    Dump dump(const std::string& name) const {
        std::ifstream in(dir / name);
        if (!in) return Dump();
        return Dump(json::parse(in));
    }
    // The matches keep the order of the trace. They are copies, so they can be kept after the run
    // object is gone.
    std::vector<json> events(const std::string& ev) const {
        std::vector<json> out;
        for (const json& e : trace)
            if (e["ev"] == ev) out.push_back(e);
        return out;
    }
    // Effect plays, all or of one file.
    std::vector<json> plays(const std::string& file = "") const {
        // Effect events also include stopAll, so the action is tested before the file name is
        // looked at.
        std::vector<json> out;
        for (const json& e : events("sfx"))
            if (e["action"] == "play" && (file.empty() || e["file"] == file)) out.push_back(e);
        return out;
    }
    // What the program wrote to its settings under one key, in order. An empty result means that
    // nothing was written there during the run, which several tests rely on as proof that no score
    // was made.
    std::vector<json> stores(const std::string& key) const {
        std::vector<json> out;
        for (const json& e : events("store"))
            if (e["key"] == key) out.push_back(e);
        return out;
    }
    // The whole text has to match, so a message that ends in a path must be given with that path.
    std::vector<json> logs(const std::string& text) const {
        std::vector<json> out;
        for (const json& e : events("log"))
            if (e["text"] == text) out.push_back(e);
        return out;
    }
    std::string stderrText() const { return readFile(dir / "stderr.txt"); }
};

// Repeated frames are kept: two boats taken by one tap at frame 90 give {90, 90}, so comparing
// with a list checks the number of events as well as their times.
std::vector<int> framesOf(const std::vector<json>& events) {
    std::vector<int> out;
    for (const json& e : events) out.push_back(frameOf(e["t"].get<double>()));
    return out;
}

// One game to run: a level, a length, script lines and options. "@/" in a line names the run's folder.
struct Game {
    // A builder: tap(), dump() and screenshot() add script lines and return the same object, and
    // run() can be called again after more lines were added. Copy the object first when the
    // original must stay as it is.
    int                      level = 1;
    double                   seconds = 6;
    std::vector<std::string> lines;
    std::vector<std::string> options;
    fs::path                 dataDir;  // empty: a fresh one per run

    Game(int atLevel, double forSeconds) : level(atLevel), seconds(forSeconds) {}
    Game& tap(int frame, Pt view) {
        // The point is in view pixels, so a position read from a dump has to go through toView()
        // first. Three decimals are enough to give halves exactly, which the edge cases need.
        char b[96];
        snprintf(b, sizeof b, "at %s tap %.3f %.3f", at(frame).c_str(), view.x, view.y);
        lines.emplace_back(b);
        return *this;
    }
    // The "@/" is left in the line and filled in by run(), because the folder is not known until
    // then; GameRun::dump() opens the file by the same name.
    Game& dump(int frame, const std::string& name) {
        lines.push_back("at " + at(frame) + " dump @/" + name);
        return *this;
    }
    Game& screenshot(int frame, const std::string& name) {
        lines.push_back("at " + at(frame) + " screenshot @/" + name);
        return *this;
    }

    GameRun run() const {
        // Works on a const game and makes a new folder per call, so the same description can be
        // run several times without one run seeing the other's dumps or trace.
        GameRun r;
        r.dir = scratch.fresh("level" + std::to_string(level));
        r.data = dataDir.empty() ? r.dir / "data" : dataDir;
        std::string script;
        // The line is taken by value: the stored one has to keep its "@/" for the next run, which
        // gets another folder.
        for (std::string line : lines) {
            for (size_t p; (p = line.find("@/")) != std::string::npos;)
                line.replace(p, 2, r.dir.string() + "/");
            script += line + "\n";
        }
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the script before the program is started.
        std::ofstream(r.dir / "script.txt") << script;
        char secs[32];
        snprintf(secs, sizeof secs, "%.4f", seconds);
        std::vector<std::string> args = {"--headless",
                                         "--level",
                                         std::to_string(level),
                                         "--seconds",
                                         secs,
                                         "--script",
                                         (r.dir / "script.txt").string(),
                                         "--trace",
                                         (r.dir / "trace.jsonl").string(),
                                         "--data-dir",
                                         r.data.string()};
        // "--java" is a word of this test harness: it suppresses the default --no-java and is then
        // dropped from the arguments below. Every other option goes to the program as given.
        if (std::find(options.begin(), options.end(), "--java") == options.end()) args.push_back("--no-java");
        for (const auto& o : options)
            if (o != "--java") args.push_back(o);
        r.status = runProgram(args, r.dir);
        // The trace has one JSON object per line and is read whatever the exit status was. A
        // missing trace gives an empty list, which would satisfy "nothing happened" checks, so
        // tests look at the status first.
        std::ifstream in(r.dir / "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) r.trace.push_back(json::parse(line));
        return r;
    }
};

// Level 2 has its file outside the iPad folder: tapSound(2) is "boat.mp3", tapSound(3) is
// "iPad/boat.mp3".
std::string tapSound(int level) { return level == 2 ? "boat.mp3" : "iPad/boat.mp3"; }
std::string highScoreKey(int level) { return "highscoreL" + std::to_string(level); }

// The frame of the first crash of a run (-1 when none).
int firstCrashFrame(const GameRun& r) {
    // The crash is recognised by its sound, so this needs a run with sound on. The trace is in
    // time order, which makes the first play the first crash, even when several pairs meet in one
    // frame.
    auto crashes = r.plays("iPad/carsh.mp3");
    return crashes.empty() ? -1 : frameOf(crashes[0]["t"].get<double>());
}

// A point in the background's space that lies well inside one boat's hit area and no other's.
std::optional<Pt> pointOnlyOn(const Dump& d, const json& boat) {
    // Tries 25 points on a grid, the centre first, each at least 15 percent of the area's size
    // away from its edges. For an area from x 350 to 650 the fractions 0.5, 0.3, 0.7, 0.15 and
    // 0.85 give x 500, 440, 560, 395 and 605.
    const Box a = hitArea(boat);
    for (double fx : {0.5, 0.3, 0.7, 0.15, 0.85})
        for (double fy : {0.5, 0.3, 0.7, 0.15, 0.85}) {
            Pt           p{a.minX + fx * (a.maxX - a.minX), a.minY + fy * (a.maxY - a.minY)};
            const double w = d.background()["width"], h = d.background()["height"];
            if (p.x < 2 || p.y < 80 || p.x > w - 2 || p.y > h - 2) continue;  // stay off the HUD buttons
            // The boat itself is in the list too, so one entry with its id means that no other
            // boat comes within one unit of the point. That margin covers the rounding of
            // positions in the dump.
            auto under = boatsUnder(d, p, 1.0);
            if (under.size() == 1 && under[0] == boat["id"]) return p;
        }
    return std::nullopt;
}

// ---- taps -----------------------------------------------------------------------------------------

constexpr int kTapFrame = 90;  // 1.5 s: every level-1 boat is inside the picture, none has met

// A dump of level 1 at the tap frame, without any tap.
const GameRun& level1Untouched() {
    // A function-local static, so the run is made once, on first use, and shared by the tests that
    // pick a tap point from it. Such a point holds in a later run because level 1 unfolds the same
    // way each time until it is touched; TapOnNothingChangesNothing compares two whole runs to
    // show this.
    static GameRun r = Game(1, 6).dump(kTapFrame, "at-tap.json").dump(kTapFrame + 31, "later.json").run();
    return r;
}

// Sides as seen in the background's space, where Top is the larger y.
enum class Edge { Top, Bottom, Left, Right };

// One tap at or near the edge of a hit area. The distance is in background units and is measured
// away from the boat, so a positive value lies outside the area whichever edge is meant.
struct EdgeCase {
    const char* name;
    int         tag;  // level-1 lane: 1 west, 2 east (horizontal), 3 north, 4 south (vertical)
    Edge        edge;
    double      outward;  // how far beyond the edge the tap lands (0: exactly on it)
    bool        takesBoat;
};

// googletest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class TapEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

// Only the coordinate across the lane is exact in the dump (the lane's own offset), so each case puts
// the tap on the edge that runs along the lane, and in the middle of the other axis.
TEST_P(TapEdgeTest, EdgeOfTheHitAreaBelongsToIt) {
    // Works in two runs: the shared untouched one says where the boat is at the tap frame, and a
    // second one repeats the level with a tap at the point derived from it.
    const EdgeCase& c = GetParam();
    const GameRun&  base = level1Untouched();
    ASSERT_EQ(base.status, 0) << base.stderrText();
    const Dump d = base.dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    const json* boat = d.boatWithTag(c.tag);
    ASSERT_NE(boat, nullptr);
    const double x = (*boat)["x"], y = (*boat)["y"], w = (*boat)["width"], h = (*boat)["height"];
    Pt           p{x, y};
    // For a boat of height 40 at y 300 the top edge is at 360: outward 0 taps at 360 and must take
    // the boat, outward 1 taps at 361 and must miss it.
    switch (c.edge) {
        case Edge::Top:
            p.y = y + 1.5 * h + c.outward;
            break;
        case Edge::Bottom:
            p.y = y - 1.5 * h - c.outward;
            break;
        case Edge::Left:
            p.x = x - 1.5 * w - c.outward;
            break;
        case Edge::Right:
            p.x = x + 1.5 * w + c.outward;
            break;
    }
    const bool acrossIsY = c.edge == Edge::Top || c.edge == Edge::Bottom;
    // The dump rounds positions. Had the lane's offset a long fraction, the computed edge would
    // differ slightly from the real one, and a tap meant to lie exactly on it could fall outside.
    ASSERT_EQ(std::fmod(acrossIsY ? y : x, 1.0), 0.0) << "the lane offset should be a whole number here";
    // A neighbour under the point would be taken as well and play the tap sound, so the "misses"
    // cases would fail and the others could count a sound too many.
    for (const json* b : d.boats()) {
        if (b == boat) continue;
        ASSERT_FALSE(hitArea(*b).contains(p, 1.0)) << "another boat lies under the tap point";
    }

    // The dump is one frame after the tap, when the boat already shows its new move.
    const GameRun r = Game(1, 3).tap(kTapFrame, d.toView(p)).dump(kTapFrame + 1, "after.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();
    const auto  taps = r.plays("iPad/boat.mp3");
    const Dump  after = r.dump("after.json");
    // The boat is found by its id, which is the same in both runs because they create their nodes
    // in the same order.
    const json* moved = nullptr;
    for (const json* b : after.boats())
        if ((*b)["id"] == (*boat)["id"]) moved = b;
    ASSERT_NE(moved, nullptr);
    const json* move = currentMove(*moved);
    ASSERT_NE(move, nullptr);
    // A taken boat shows three signs: the tap sound in the tap's frame, a move of 0.5 s, and a
    // high-score write when that move ends. The write falls on frame 90 + 29 = 119, the thirtieth
    // frame when the tap's own is counted.
    if (c.takesBoat) {
        EXPECT_EQ(framesOf(taps), std::vector<int>{kTapFrame});
        EXPECT_EQ((*move)["duration"], 0.5) << "the boat should be on its 0.5 s exit";
        EXPECT_EQ(framesOf(r.stores("highscoreL1")), std::vector<int>{kTapFrame + 29});
    } else {
        EXPECT_TRUE(taps.empty());
        EXPECT_NE((*move)["duration"], 0.5);
        EXPECT_TRUE(r.stores("highscoreL1").empty());
    }
}

// Horizontal lanes are tested on their top and bottom edges and vertical lanes on left and right,
// because that is the coordinate the dump gives exactly. Distance 0 must take the boat; half a
// unit or one unit beyond must not.
INSTANTIATE_TEST_SUITE_P(Play, TapEdgeTest,
                         ::testing::Values(EdgeCase{"TopEdgeOfHorizontalBoat", 2, Edge::Top, 0, true},
                                           EdgeCase{"JustAboveHorizontalBoat", 2, Edge::Top, 1, false},
                                           EdgeCase{"BottomEdgeOfHorizontalBoat", 1, Edge::Bottom, 0, true},
                                           EdgeCase{"HalfPixelBelowHorizontalBoat", 1, Edge::Bottom, 0.5,
                                                    false},
                                           EdgeCase{"LeftEdgeOfVerticalBoat", 3, Edge::Left, 0, true},
                                           EdgeCase{"RightEdgeOfVerticalBoat", 4, Edge::Right, 0, true},
                                           EdgeCase{"JustRightOfVerticalBoat", 4, Edge::Right, 1, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Looks through dumps of an untouched level-1 game for a point inside two boats' hit areas.
struct SharedPoint {
    // The point is already in view pixels and belongs to this one frame; a few frames later the
    // boats have moved on.
    int frame = -1;
    Pt  view;
};
// Every pair of boats with room under both for a tap, in time order.
std::vector<SharedPoint> pointsUnderTwoBoats() {
    // A single run of 180 frames supplies all the dumps, every fourth frame from 30 to 170, so the
    // search costs one start of the program.
    Game g(1, 3);
    for (int f = 30; f <= 170; f += 4) g.dump(f, "d" + std::to_string(f) + ".json");
    const GameRun            r = g.run();
    std::vector<SharedPoint> out;
    for (int f = 30; f <= 170; f += 4) {
        const Dump d = r.dump("d" + std::to_string(f) + ".json");
        if (!d.valid()) continue;
        const auto boats = d.boats();
        for (size_t i = 0; i < boats.size(); ++i)
            for (size_t j = i + 1; j < boats.size(); ++j) {
                const Box a = hitArea(*boats[i]), b = hitArea(*boats[j]);
                // The common part of two boxes runs from the larger minimum to the smaller
                // maximum. Where the boxes do not meet, a side comes out negative and the next
                // check drops the pair along with the very thin ones. A side of 4 leaves the
                // middle 2 units from either edge, more than the tolerance of 1.
                const Box both{std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX),
                               std::min(a.maxY, b.maxY)};
                if (both.maxX - both.minX < 4 || both.maxY - both.minY < 4) continue;
                const Pt p{(both.minX + both.maxX) / 2, (both.minY + both.maxY) / 2};
                if (p.x < 2 || p.x > 1000 || p.y < 80 || p.y > 760) continue;  // off the HUD buttons
                // Exactly two: with a third boat under the point, one tap would take three and the
                // expected scores would be wrong.
                if (boatsUnder(d, p, 1.0).size() == 2) out.push_back({f, d.toView(p)});
            }
    }
    return out;
}

// Two boats sent off together may still run into a third on their way out; the first moment whose
// two exits both end is the one this case needs.
TEST(PlayTaps, OneTapOverTwoBoatsTakesBoth) {
    // The candidates come from an untouched run, and each is then tried in a run of its own, since
    // a tap changes everything that follows.
    const auto candidates = pointsUnderTwoBoats();
    ASSERT_FALSE(candidates.empty()) << "no moment with two boats under one point";
    for (const SharedPoint& s : candidates) {
        const GameRun r = Game(1, 4).tap(s.frame, s.view).dump(s.frame + 31, "scored.json").run();
        ASSERT_EQ(r.status, 0) << r.stderrText();
        const int crash = firstCrashFrame(r);
        // A crash up to and including the frame in which the exits end spoils the count, so the
        // next moment is tried. A later crash does no harm, because both scores are in by then.
        if (crash >= 0 && crash <= s.frame + 29) continue;

        EXPECT_EQ(framesOf(r.plays("iPad/boat.mp3")), (std::vector<int>{s.frame, s.frame}));
        // Each boat scores 100 on its own when its exit ends. The data folder is new and the high
        // score starts at 0, so both steps raise it and are written, 100 and then 200, in the same
        // frame.
        const auto writes = r.stores("highscoreL1");
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0]["value"], 100);
        EXPECT_EQ(writes[1]["value"], 200);
        EXPECT_EQ(framesOf(writes), (std::vector<int>{s.frame + 29, s.frame + 29}));
        const Dump scored = r.dump("scored.json");
        ASSERT_TRUE(scored.valid());
        ASSERT_GE(scored.labels(1).size(), 1u);
        EXPECT_EQ((*scored.labels(1)[0])["text"], "200");
        return;
    }
    // Reached only when every candidate was skipped; a success returns from inside the loop.
    FAIL() << "every pair of boats taken together crashed before both exits ended";
}

TEST(PlayTaps, BoatOnItsExitIsNotTakenAgain) {
    const Dump d = level1Untouched().dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    const json* east = d.boatWithTag(2);
    ASSERT_NE(east, nullptr);
    auto p = pointOnlyOn(d, *east);
    ASSERT_TRUE(p);

    // Where the boat is a few frames into its exit, and a second tap right there.
    const int again = kTapFrame + 6;
    // The same game object serves both runs: the first shows where the boat has got to, then the
    // second tap is added and the run is repeated with the first tap still in its script.
    Game      g(1, 3);
    g.tap(kTapFrame, d.toView(*p)).dump(again, "exiting.json");
    const Dump exiting = g.run().dump("exiting.json");
    ASSERT_TRUE(exiting.valid());
    const json* moving = nullptr;
    for (const json* b : exiting.boats())
        if ((*b)["id"] == (*east)["id"]) moving = b;
    ASSERT_NE(moving, nullptr);
    const Pt centre{(*moving)["x"], (*moving)["y"]};
    // With no other boat near, a second tap sound could come from nothing but the exiting boat,
    // which makes the single sound below a proof.
    ASSERT_EQ(boatsUnder(exiting, centre, 1.0), std::vector<long>{(*east)["id"].get<long>()})
        << "the second tap should find only the exiting boat under it";

    const GameRun r = g.tap(again, exiting.toView(centre)).dump(kTapFrame + 40, "end.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();
    EXPECT_EQ(framesOf(r.plays("iPad/boat.mp3")), std::vector<int>{kTapFrame});
    // One write of 100 shows that the second tap neither scored again nor kept the first exit from
    // ending.
    const auto writes = r.stores("highscoreL1");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["value"], 100);
    EXPECT_EQ((*r.dump("end.json").labels(1)[0])["text"], "100");
}

TEST(PlayTaps, TapOnNothingChangesNothing) {
    const GameRun& base = level1Untouched();
    const Dump     d = base.dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    // A point near the top left corner, in background units; the check that follows makes sure no
    // hit area comes within 5 units of it.
    const Pt empty{120, 700};
    ASSERT_TRUE(boatsUnder(d, empty, 5).empty());

    // Both runs ask for the same dumps at the same frames, so the tap is the one difference
    // between them and the traces can be compared event by event.
    const GameRun quiet = Game(1, 6).dump(kTapFrame, "at-tap.json").dump(kTapFrame + 31, "later.json").run();
    const GameRun tapped = Game(1, 6)
                               .dump(kTapFrame, "at-tap.json")
                               .tap(kTapFrame, d.toView(empty))
                               .dump(kTapFrame + 31, "later.json")
                               .run();
    ASSERT_EQ(tapped.status, 0) << tapped.stderrText();
    // One tap is traced as two touch events. Without this count the comparison would also pass if
    // the tap had never reached the game.
    ASSERT_EQ(tapped.events("touch").size(), 2u) << "the tap should have been delivered";
    std::vector<json> a, b;
    for (const json& e : quiet.trace)
        if (e["ev"] != "touch") a.push_back(e);
    for (const json& e : tapped.trace)
        if (e["ev"] != "touch") b.push_back(e);
    EXPECT_EQ(a, b) << "a tap on open water should leave no trace but the touch itself";
    // The files are compared as text, so every dumped value of every node has to be equal 31
    // frames after the tap.
    EXPECT_EQ(readFile(quiet.dir / "later.json"), readFile(tapped.dir / "later.json"));
}

// How sound gets switched off before the tap.
enum class SoundOff { ByButton, InStore };

void PrintTo(SoundOff s, std::ostream* os) { *os << (s == SoundOff::ByButton ? "ByButton" : "InStore"); }

class TapSilenceTest : public ::testing::TestWithParam<SoundOff> {};

TEST_P(TapSilenceTest, NothingPlaysWithSoundOff) {
    // Half a second in, well ahead of the boat tap at frame 90, so that the sound is already off
    // when the boat is taken.
    const int switchFrame = 30;
    Game      g(1, 6);
    // The position of the sound button is read from a short run of its own. Its icon is an item
    // inside a menu, so inBackground() has to add the menu's position before the change to view
    // pixels.
    if (GetParam() == SoundOff::ByButton) {
        const Dump hud = Game(1, 1).dump(switchFrame, "hud.json").run().dump("hud.json");
        ASSERT_TRUE(hud.valid());
        auto items = hud.withFile("iPad/soundonicon-ipad.png");
        ASSERT_EQ(items.size(), 1u);
        g.tap(switchFrame, hud.toView(hud.inBackground(*items[0])));
    }
    // Every run starts from its own store: switched off in the file, or on until the button.
    auto prepared = [&](Game game) {
        // The game comes in by value, so g itself gets no data folder. Two runs on one folder
        // would not do: the first would leave its "sound" setting behind and the second would
        // start with the sound off before the button is pressed. In the store, 1 means switched
        // off.
        game.dataDir = scratch.fresh("silent-data");
        if (GetParam() == SoundOff::InStore) seedStore(game.dataDir, {{"sound", 1}});
        return game;
    };
    const Dump d = prepared(g).dump(kTapFrame, "at-tap.json").run().dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    // The icon for "off" proves that the chosen way of switching worked before silence is taken as
    // a result.
    EXPECT_EQ(d.withFile("iPad/soundofficon-ipad.png").size(), 1u);
    const json* east = d.boatWithTag(2);
    ASSERT_NE(east, nullptr);
    auto p = pointOnlyOn(d, *east);
    ASSERT_TRUE(p);
    // prepared() returns a copy, so the boat tap and the dump are added to that copy alone. Frame
    // 6 * 60 - 1 = 359 is the last one of a six-second run.
    const GameRun r = prepared(g).tap(kTapFrame, d.toView(*p)).dump(6 * 60 - 1, "end.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();

    std::vector<json> plays = r.plays();
    if (GetParam() == SoundOff::ByButton) {
        // The button's own click comes first, then nothing.
        ASSERT_GE(plays.size(), 1u);
        // The click is still heard although it is the press that turns the sound off. It is
        // checked and then removed, so that both variants can share the check for an empty list.
        EXPECT_EQ(plays[0]["file"], "iPad/button.mp3");
        EXPECT_EQ(frameOf(plays[0]["t"]), switchFrame);
        plays.erase(plays.begin());
        const auto sound = r.stores("sound");
        ASSERT_EQ(sound.size(), 1u);
        // The setting holds true when the sound is off, which matches the 1 seeded in the other
        // variant.
        EXPECT_EQ(sound[0]["value"], true);
    }
    EXPECT_TRUE(plays.empty()) << plays.size() << " effects played with sound off, first "
                               << (plays.empty() ? "" : plays[0].dump());
    // The tap still took the boat, and the game still ended with its board.
    EXPECT_EQ(r.stores("highscoreL1").size(), 1u);
    // Together with the score above, this shows that the list of sounds is empty because of the
    // setting and not because nothing happened in the game.
    EXPECT_EQ(r.dump("end.json").withFile("iPad/blackScreen-ipad.png").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Play, TapSilenceTest, ::testing::Values(SoundOff::ByButton, SoundOff::InStore),
                         [](const auto& tested) {
                             return tested.param == SoundOff::ByButton ? "ByButton" : "InStore";
                         });

class TapSoundTest : public ::testing::TestWithParam<int> {};

TEST_P(TapSoundTest, EachLevelPlaysItsTapSound) {
    const int  level = GetParam();
    // The boats stand differently in every level, so each needs its own look at frame 90 before a
    // tap can be aimed.
    const Dump d = Game(level, 2).dump(kTapFrame, "at-tap.json").run().dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    std::optional<Pt> p;
    // The first boat in creation order that has a point to itself is used; once one is found, the
    // others are not tried.
    for (const json* b : d.boats())
        if (!p) p = pointOnlyOn(d, *b);
    ASSERT_TRUE(p) << "no boat stands alone at the tap moment";
    const GameRun r = Game(level, 2).tap(kTapFrame, d.toView(*p)).run();
    ASSERT_EQ(r.status, 0) << r.stderrText();
    // The boat sent off may meet another on its way out; only the tap's own frame counts here.
    std::vector<json> plays;
    for (const json& e : r.plays())
        if (frameOf(e["t"]) == kTapFrame) plays.push_back(e);
    ASSERT_EQ(plays.size(), 1u);
    // Besides the file, the sound has to be played plainly: once, at normal pitch and full gain,
    // and in the middle.
    EXPECT_EQ(plays[0]["file"], tapSound(level));
    EXPECT_EQ(plays[0]["loop"], false);
    EXPECT_EQ(plays[0]["pitch"], 1);
    EXPECT_EQ(plays[0]["pan"], 0);
    EXPECT_EQ(plays[0]["gain"], 1);
}

// The end of Range is left out, so this makes levels 1 to 5.
INSTANTIATE_TEST_SUITE_P(Play, TapSoundTest, ::testing::Range(1, 6),
                         [](const auto& tested) { return "Level" + std::to_string(tested.param); });

// ---- scoring ----------------------------------------------------------------------------------------

struct ScoreCase {
    // An empty stored value means that the game starts without a settings database, which is not
    // the same as a stored 0. The writes are the expected values in order, and none means the key
    // is left alone.
    const char*         name;
    std::optional<long> stored;      // highscoreL1 before the game
    std::vector<long>   writes;      // what one scoring writes
    const char*         boardShows;  // the board's high score after the crash
};

void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class HighScoreTest : public ::testing::TestWithParam<ScoreCase> {};

// One boat is tapped for 100 points and the game then runs on to its crash and board. A score that
// equals the stored one is written again, so a stored 100 gives one write of 100 and a stored 200
// gives none.
TEST_P(HighScoreTest, OneScoringRaisesTheHighScoreWhenReached) {
    const ScoreCase& c = GetParam();
    const Dump       d = level1Untouched().dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    auto p = pointOnlyOn(d, *d.boatWithTag(2));
    ASSERT_TRUE(p);
    Game g(1, 8);
    g.dataDir = scratch.fresh("score-data");
    if (c.stored) seedStore(g.dataDir, {{"highscoreL1", *c.stored}});
    // The dump at frame 1 catches the HUD before any score. The one at frame 479, the last of
    // eight seconds, catches the finished board.
    const GameRun r = g.dump(1, "start.json").tap(kTapFrame, d.toView(*p)).dump(8 * 60 - 1, "end.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();

    std::vector<long> writes;
    for (const json& e : r.stores("highscoreL1")) writes.push_back(e["value"]);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ((*r.dump("start.json").labels(1)[1])["text"], std::to_string(c.stored.value_or(0)));
    const Dump end = r.dump("end.json");
    ASSERT_EQ(end.labels(3).size(), 2u) << "the board should be up";
    EXPECT_EQ((*end.labels(3)[0])["text"], "100");
    EXPECT_EQ((*end.labels(3)[1])["text"], c.boardShows);
    EXPECT_EQ((*end.labels(1)[1])["text"], std::to_string(c.stored.value_or(0)))
        << "the HUD keeps the high score it started with";
    // The trace tells what the program meant to write, the file what it holds afterwards: nothing
    // stored gives max(0, 100) = 100, a stored 200 stays 200.
    EXPECT_EQ(storedInteger(r.data, "highscoreL1"), std::max(c.stored.value_or(0), 100L));
}

INSTANTIATE_TEST_SUITE_P(Play, HighScoreTest,
                         ::testing::Values(ScoreCase{"FirstGameEver", std::nullopt, {100}, "100"},
                                           ScoreCase{"EqualCountsAsReached", 100, {100}, "100"},
                                           ScoreCase{"BelowStoredWritesNothing", 200, {}, "200"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(PlayScoring, HighScoreSurvivesARestartOfTheProgram) {
    const Dump d = level1Untouched().dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    auto p = pointOnlyOn(d, *d.boatWithTag(2));
    ASSERT_TRUE(p);
    // Both runs get this one folder on purpose, while a game without a dataDir would get a fresh
    // one and know nothing of the first score.
    const fs::path data = scratch.fresh("restart-data");
    Game           first(1, 3);
    first.dataDir = data;
    const GameRun one = first.tap(kTapFrame, d.toView(*p)).run();
    ASSERT_EQ(one.status, 0) << one.stderrText();
    ASSERT_EQ(one.stores("highscoreL1").size(), 1u);

    // The second game lasts a second and is not touched, so the 100 in its HUD can come from the
    // stored settings alone; the running score starts again at 0.
    Game second(1, 1);
    second.dataDir = data;
    const GameRun two = second.dump(1, "start.json").run();
    ASSERT_EQ(two.status, 0) << two.stderrText();
    const Dump start = two.dump("start.json");
    ASSERT_EQ(start.labels(1).size(), 2u);
    EXPECT_EQ((*start.labels(1)[1])["text"], "100");
    EXPECT_EQ((*start.labels(1)[0])["text"], "0");
    EXPECT_EQ(storedInteger(data, "highscoreL1"), 100);
}

// ---- crashes ----------------------------------------------------------------------------------------

// Level 1 left alone: boats meet, nobody taps.
struct LoneCrash {
    // The frames around the crash, one dump per moment. When no crash was found the frame stays -1
    // and the dumps are invalid, so tests check crash first.
    GameRun run;
    int     crash = -1;
    Dump    before, justAfter, later, boardMinus, board;
};
const LoneCrash& level1Crash() {
    // Built by two runs: the first finds the frame f of the crash, the second repeats the game
    // with dumps placed around it. The dump at f still shows the scene before the crash was
    // handled, the one at f + 1 shows the result, and f + 89 and f + 91 lie on either side of the
    // board's arrival.
    static LoneCrash c = [] {
        LoneCrash out;
        const int f = firstCrashFrame(Game(1, 6).run());
        out.crash = f;
        if (f < 0) return out;
        out.run = Game(1, 6)
                      .dump(f, "before.json")
                      .dump(f + 1, "after.json")
                      .dump(f + 5, "later.json")
                      .dump(f + 89, "board-1.json")
                      .dump(f + 91, "board.json")
                      .run();
        out.before = out.run.dump("before.json");
        out.justAfter = out.run.dump("after.json");
        out.later = out.run.dump("later.json");
        out.boardMinus = out.run.dump("board-1.json");
        out.board = out.run.dump("board.json");
        return out;
    }();
    return c;
}

// The HUD: panel, strip, the two labels and the four button menus.
std::vector<const json*> hud(const Dump& d) {
    // Two pictures, two labels and four menus make eight entries. For the buttons the menu is
    // returned and not the icon, because it is the menu whose visibility changes. The sound button
    // is looked up by its "on" icon, so with the sound off it would be missing here.
    std::vector<const json*> out;
    for (const char* f : {"iPad/lblscore-ipad.png", "iPad/lblbackground-ipad.png"})
        for (const json* n : d.withFile(f)) out.push_back(n);
    for (const json* n : d.labels(1)) out.push_back(n);
    for (const char* f : {"iPad/homeicon-ipad.png", "iPad/menuicon-ipad.png", "iPad/pauseicon-ipad.png",
                          "iPad/soundonicon-ipad.png"})
        for (const json* n : d.withFile(f)) out.push_back(&d.parentOf(*n));
    return out;
}

TEST(PlayCrash, CrashSoundThenBoardOneAndAHalfSecondsLater) {
    const LoneCrash& c = level1Crash();
    ASSERT_GE(c.crash, 0) << "boats left alone should meet";
    const GameRun& r = c.run;
    ASSERT_EQ(r.status, 0) << r.stderrText();
    const auto plays = r.plays();
    ASSERT_GE(plays.size(), 2u);
    EXPECT_EQ(plays[0]["file"], "iPad/carsh.mp3");
    EXPECT_EQ(frameOf(plays[0]["t"]), c.crash);
    const auto over = r.plays("iPad/bg.mp3");
    ASSERT_EQ(over.size(), 1u);
    // The tolerance of a thousandth of a second is far below one frame (about 0.0167 s), so the
    // board may not come even a single frame early or late.
    EXPECT_NEAR(over[0]["t"].get<double>() - plays[0]["t"].get<double>(), 1.5, 1e-3);
    // Several pairs may crash during the wait, so more than one crash sound is allowed before the
    // board's own sound; the loop stops there and ignores what follows.
    for (const json& p : plays) {
        if (p == over[0]) break;
        EXPECT_EQ(p["file"], "iPad/carsh.mp3") << "only crash sounds come before the board's sound";
    }
    EXPECT_TRUE(c.boardMinus.withFile("iPad/blackScreen-ipad.png").empty()) << "the board came early";
    EXPECT_EQ(c.board.withFile("iPad/blackScreen-ipad.png").size(), 1u);
    EXPECT_EQ(c.board.withFile("iPad/score-board-ipad.png").size(), 1u);
}

TEST(PlayCrash, CrashHidesHudLightsFiresAndStopsTheBoats) {
    const LoneCrash& c = level1Crash();
    ASSERT_GE(c.crash, 0);
    ASSERT_TRUE(c.before.valid() && c.justAfter.valid() && c.later.valid());
    const auto shown = hud(c.before), hidden = hud(c.justAfter);
    // The count is checked before the visibility: an icon that was not found would shorten the
    // list, and the loops below would pass without having looked at it.
    ASSERT_EQ(shown.size(), 8u);
    ASSERT_EQ(hidden.size(), 8u);
    for (const json* n : shown) EXPECT_TRUE((*n)["visible"]) << n->dump();
    for (const json* n : hidden) EXPECT_FALSE((*n)["visible"]) << n->dump();

    // The sound plays once per pair, so one sound in this frame means one pair and therefore two
    // fires, which is what the count further down expects.
    const auto crashFrames = framesOf(c.run.plays("iPad/carsh.mp3"));
    ASSERT_EQ(std::count(crashFrames.begin(), crashFrames.end(), c.crash), 1)
        << "this game's first crash is one pair";
    EXPECT_TRUE(c.before.onBackground("particles").empty());
    const auto fires = c.justAfter.onBackground("particles");
    ASSERT_EQ(fires.size(), 2u);
    for (const json* f : fires) {
        EXPECT_EQ((*f)["file"], "iPad/smoke1.png");
        EXPECT_EQ((*f)["life"], 2);
        EXPECT_EQ((*f)["lifeVar"], 2);
        EXPECT_EQ((*f)["autoRemove"], true);
        EXPECT_EQ((*f)["z"], 2);
        // A fire sits on a crashed boat, and that boat has stopped for good.
        const json* under = nullptr;
        // A fire carries no reference to its boat, so the two are matched by position, within what
        // the dump's rounding can change.
        for (const json* b : c.justAfter.boats())
            if (std::abs((*b)["x"].get<double>() - (*f)["x"].get<double>()) < 1e-3 &&
                std::abs((*b)["y"].get<double>() - (*f)["y"].get<double>()) < 1e-3)
                under = b;
        ASSERT_NE(under, nullptr) << "no boat under the fire at " << (*f)["x"] << "," << (*f)["y"];
        EXPECT_FALSE(hasActions(*under));
        // The same boat four frames later, looked up by id. An unchanged position shows that it
        // really stands still and has not merely lost its actions for a moment.
        const json& later = c.later.node((*under)["id"]);
        EXPECT_EQ(later["x"], (*under)["x"]);
        EXPECT_EQ(later["y"], (*under)["y"]);
        EXPECT_FALSE(hasActions(later));
    }
}

// A crashed boat is still in the tap list: a tap sends it from the wreck to its lane's end, scores,
// and its lane spawns one more boat, frozen; the fire stays where the crash was.
TEST(PlayCrash, CrashedBoatCanStillBeTappedAndScores) {
    const LoneCrash& c = level1Crash();
    ASSERT_GE(c.crash, 0);
    const Dump& d = c.later;
    ASSERT_TRUE(d.valid());
    const auto fires = d.onBackground("particles");
    ASSERT_FALSE(fires.empty());
    // A point under one wreck and nothing else (the other boat of the pair lies close by).
    const json*       wreck = nullptr;
    // Fire and wreck are remembered as a pair, because both are followed by id after the tap: the
    // wreck has to move and the fire has to stay.
    const json*       fire = nullptr;
    std::optional<Pt> at;
    for (const json* f : fires)
        for (const json* b : d.boats())
            if (!at && (*b)["x"] == (*f)["x"] && (*b)["y"] == (*f)["y"] && (at = pointOnlyOn(d, *b))) {
                wreck = b;
                fire = f;
            }
    ASSERT_TRUE(at) << "no wreck stands alone under some point";
    const Pt wreckAt{(*wreck)["x"], (*wreck)["y"]};

    // The same frame as the dump the point was taken from. The run repeats the game up to there,
    // so the wreck lies where the dump shows it.
    const int     tap = c.crash + 5;
    const GameRun r = Game(1, 6).tap(tap, d.toView(*at)).dump(tap + 40, "after.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();
    EXPECT_EQ(framesOf(r.plays("iPad/boat.mp3")), std::vector<int>{tap});
    // The wreck's exit takes as long as a healthy boat's: the score is written 29 frames after the
    // tap. The dump at tap + 40 is therefore taken when the exit is over.
    EXPECT_EQ(framesOf(r.stores("highscoreL1")), std::vector<int>{tap + 29});
    const Dump after = r.dump("after.json");
    ASSERT_TRUE(after.valid());
    const json& gone = after.node((*wreck)["id"]);
    EXPECT_FALSE(hasActions(gone)) << "the exit is over";
    EXPECT_FALSE(gone["x"].get<double>() == wreckAt.x && gone["y"].get<double>() == wreckAt.y)
        << "the wreck should have sailed off";
    const json& burning = after.node((*fire)["id"]);
    EXPECT_EQ(burning["x"], wreckAt.x);
    EXPECT_EQ(burning["y"], wreckAt.y);
    // A frozen spawn, which has no target, adds 1 and a sailing one adds 100, so one number checks
    // both kinds: 1 is exactly one frozen boat, 2 would be two of them, and 100 or more would mean
    // that one had set sail.
    int frozenOfLane = 0;
    for (const json& s : r.events("spawn"))
        if (frameOf(s["t"]) > c.crash && s["tag"] == (*wreck)["tag"])
            frozenOfLane += s["to"].is_null() ? 1 : 100;
    EXPECT_EQ(frozenOfLane, 1) << "the lane should spawn exactly one more boat, a frozen one";
}

TEST(PlayCrash, BoatsSpawnedAfterTheCrashStayFrozenAtTheirStart) {
    // The run goes on long after the crash so that lanes have time to spawn again; the dump at
    // frame 12 * 60 - 1 = 719 is taken on its last frame.
    const GameRun r = Game(5, 12).dump(12 * 60 - 1, "end.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();
    const int crash = firstCrashFrame(r);
    ASSERT_GE(crash, 0);
    const Dump end = r.dump("end.json");
    ASSERT_TRUE(end.valid());
    int frozen = 0;
    for (const json& s : r.events("spawn")) {
        const int f = frameOf(s["t"]);
        // Before the crash every spawn must have a target; after it none may have a target or a
        // duration.
        if (f < crash) {
            EXPECT_FALSE(s["to"].is_null()) << s.dump();
            continue;
        }
        if (f == crash) continue;  // spawned earlier in the crash frame, before the check ran
        EXPECT_TRUE(s["to"].is_null()) << s.dump();
        EXPECT_TRUE(s["duration"].is_null()) << s.dump();
        ++frozen;
        // A frozen boat must still be at its spawn point at the end of the run. It is matched by
        // lane, picture and position, and counting the matches catches a missing boat as well as a
        // doubled one.
        int found = 0;
        for (const json* b : end.boats())
            if ((*b)["tag"] == s["tag"] && (*b)["file"] == s["file"] &&
                std::abs((*b)["x"].get<double>() - s["from"][0].get<double>()) < 0.01 &&
                std::abs((*b)["y"].get<double>() - s["from"][1].get<double>()) < 0.01) {
                ++found;
                EXPECT_EQ((*b)["rotation"], 0);
                EXPECT_FALSE(hasActions(*b));
            }
        EXPECT_EQ(found, 1) << "frozen boat of " << s.dump() << " not found at its start";
    }
    // Without a spawn after the crash the loop above would have checked nothing and the test would
    // pass for no reason.
    EXPECT_GE(frozen, 1) << "some lane should have spawned after the crash";
}

// The level and whether its newest boat, itself not part of the crash, is stopped by a crash of
// others.
struct NewestBoatCase {
    int  level;
    bool stops;
};

void PrintTo(const NewestBoatCase& c, std::ostream* os) {
    *os << "level " << c.level << (c.stops ? ", stops" : ", goes on");
}

class NewestBoatTest : public ::testing::TestWithParam<NewestBoatCase> {};

// A tap on the north boat makes its lane spawn anew, so the newest boat is a vertical one that is in
// no crash and is not the last horizontal boat; only level 3 stops it when others crash.
TEST_P(NewestBoatTest, OnlyLevelThreeStopsTheNewestBoatAtACrash) {
    const NewestBoatCase& c = GetParam();
    const Dump            d = Game(c.level, 2).dump(kTapFrame, "at-tap.json").run().dump("at-tap.json");
    ASSERT_TRUE(d.valid());
    const json* north = d.boatWithTag(3);
    ASSERT_NE(north, nullptr);
    auto p = pointOnlyOn(d, *north);
    ASSERT_TRUE(p);
    Game g(c.level, 8);
    g.tap(kTapFrame, d.toView(*p));
    // This run with the tap in it finds the crash frame; the dumps for the real check are added to
    // the same game afterwards. The untouched run above cannot supply the frame, because the tap
    // alters what happens next.
    const GameRun probe = Game(g).run();
    const int     crash = firstCrashFrame(probe);
    ASSERT_GE(crash, 0);
    long        newest = 0;
    std::string newestFile;
    // Each spawn before the crash overwrites the one before, so the last one remains. What newest
    // holds is that boat's lane tag, not a node id.
    for (const json& s : probe.events("spawn"))
        if (frameOf(s["t"]) < crash) {
            newestFile = s["file"].get<std::string>();
            newest = s["tag"];
        }
    ASSERT_EQ(newest, 3) << "the north lane should have spawned last before the crash";

    const GameRun r = g.dump(crash + 1, "after.json").dump(crash + 30, "later.json").run();
    const Dump    after = r.dump("after.json"), later = r.dump("later.json");
    ASSERT_TRUE(after.valid() && later.valid());
    const json* boat = nullptr;
    // The lane may still hold older boats, so the one with the highest id is taken. Its picture is
    // then compared with the one the trace gave for the last spawn.
    for (const json* b : after.boats())
        if ((*b)["tag"] == 3 && (!boat || (*b)["id"] > (*boat)["id"])) boat = b;
    ASSERT_NE(boat, nullptr);
    ASSERT_EQ((*boat)["file"], newestFile);
    // A fire at the boat's position would mean that it crashed itself, and a crashed boat stops in
    // every level, which would say nothing about the rule tested here.
    for (const json* f : after.onBackground("particles"))
        ASSERT_FALSE(std::abs((*f)["x"].get<double>() - (*boat)["x"].get<double>()) < 1e-3 &&
                     std::abs((*f)["y"].get<double>() - (*boat)["y"].get<double>()) < 1e-3)
            << "the newest boat took part in the crash; this case needs one that did not";
    const json& again = later.node((*boat)["id"]);
    // The two dumps are 29 frames apart. A stopped boat keeps its y; one from the north lane that
    // sails on must have a smaller y, since it moves down the picture.
    if (c.stops) {
        EXPECT_FALSE(hasActions(*boat));
        EXPECT_EQ(again["y"], (*boat)["y"]);
    } else {
        EXPECT_TRUE(hasActions(*boat));
        EXPECT_LT(again["y"].get<double>(), (*boat)["y"].get<double>());
    }
}

INSTANTIATE_TEST_SUITE_P(Play, NewestBoatTest,
                         ::testing::Values(NewestBoatCase{3, true}, NewestBoatCase{1, false}),
                         [](const auto& tested) { return "Level" + std::to_string(tested.param.level); });

// ---- crash geometry, in this process ------------------------------------------------------------------

// A level built in this process on an off-screen surface, stepped frame by frame.
class LevelInProcess : public ::testing::Test {
protected:
    // One engine session serves all tests of a suite, so setting it up is paid for once.
    // CrashGeometryTest inherits these functions and goes through them again as a suite of its
    // own.
    static void SetUpTestSuite() {
        dir_ = scratch.fresh("in-process");
        session_ = new testing_engine::EngineSession({testing_paths::assets(), dir_.string()});
        ASSERT_TRUE(session_->ok()) << session_->error();
        testing_engine::ensureGameApp();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    // The choice of the crash check belongs to the class and not to a level, so it would carry
    // over into the next test if it were not set back here.
    void TearDown() override {
        eng::director::end();
        eng::Trace::close();
        LevelLayer::setNaiveCollision(false);
    }

    // Level n on stage, every boat stopped where it was spawned.
    LevelLayer* start(int n) {
        // The counter lives as long as the process, so every level gets a trace file of its own,
        // also when one test builds several levels in a loop. The previous trace is closed before
        // the next one is opened.
        static int count = 0;
        eng::Trace::close();
        trace_ = dir_ / ("trace-" + std::to_string(++count) + ".jsonl");
        std::string error;
        EXPECT_TRUE(eng::Trace::open(trace_.string(), error)) << error;
        eng::Scene* scene = levelScene(n);
        eng::Director::getInstance()->replaceScene(scene);
        // The level layer is the scene's first child. Tests reach its boat lists and flags through
        // this pointer.
        auto* level = dynamic_cast<LevelLayer*>(scene->getChildren().at(0));
        // With their moves stopped, the boats stay where a test puts them, and a crash can come
        // from nothing but the chosen positions.
        for (eng::Sprite* b : level->targets) b->stopAllActions();
        return level;
    }
    // Runs whole frames of exactly 1/60 s, independent of the real clock. The trace is given the
    // engine's time before each frame, so that events in it are stamped with the moment the frame
    // began.
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            eng::Trace::setTime(eng::director::totalTime());
            eng::director::mainLoop(1.0f / 60, false);
        }
    }
    // The trace so far (closes it).
    std::vector<json> trace() {
        // Closing writes out everything still buffered before the file is read. Nothing more is
        // recorded afterwards until start() opens a new trace, so call this after the last step of
        // interest.
        eng::Trace::close();
        std::vector<json> out;
        std::ifstream     in(trace_);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(json::parse(line));
        return out;
    }
    static size_t count(const std::vector<json>& trace, const std::string& file) {
        return std::count_if(trace.begin(), trace.end(), [&](const json& e) {
            return e["ev"] == "sfx" && e["action"] == "play" && e["file"] == file;
        });
    }
    static std::vector<eng::Node*> childrenOfType(LevelLayer* level, const std::string& type) {
        std::vector<eng::Node*> out;
        for (eng::Node* n : level->background->getChildren())
            if (n->typeName() == type) out.push_back(n);
        return out;
    }
    static size_t boardCount(LevelLayer* level) {
        // The dimming picture stands for the board, one for each. The comparison yields 0 or 1 and
        // is added up directly.
        size_t n = 0;
        for (eng::Node* c : level->background->getChildren())
            n += c->fileName() == "iPad/blackScreen-ipad.png";
        return n;
    }

    // Static because the functions that set up the suite are static and all its tests share them;
    // the trace path below belongs to a single test.
    static inline fs::path                       dir_;
    static inline testing_engine::EngineSession* session_ = nullptr;
    fs::path                                     trace_;
};

// Both pairs ask for a game-over board in the same frame. The test waits past the time at which
// the first appears and then another three seconds, so that a second one would have shown itself.
TEST_F(LevelInProcess, TwoPairsInOneFrameMakeOneBoard) {
    LevelLayer* level = start(1);
    ASSERT_EQ(level->targetsHorizontal.size(), 2u);
    ASSERT_EQ(level->targetsVertical.size(), 2u);
    // Each horizontal boat right on top of one vertical boat, the two pairs far apart.
    level->targetsHorizontal.at(0)->setPosition(250, 550);
    level->targetsVertical.at(0)->setPosition(250, 550);
    level->targetsHorizontal.at(1)->setPosition(750, 250);
    level->targetsVertical.at(1)->setPosition(750, 250);
    // One frame is enough for the crash check to see both pairs. The four boats leave the two
    // lists, and each pair gets two fires, four in total.
    step(1);
    EXPECT_TRUE(level->crashed);
    EXPECT_TRUE(level->targetsHorizontal.empty());
    EXPECT_TRUE(level->targetsVertical.empty());
    EXPECT_EQ(childrenOfType(level, "particles").size(), 4u);
    EXPECT_FALSE(level->scoreLabel->isVisible());
    // With the crash frame this makes 89 frames, one short of the delay of 90; two more frames
    // take it past the delay.
    step(88);
    EXPECT_EQ(boardCount(level), 0u);
    step(2);
    EXPECT_EQ(boardCount(level), 1u);
    step(180);
    EXPECT_EQ(boardCount(level), 1u) << "two requests in one frame make one board";
    const auto t = trace();
    EXPECT_EQ(count(t, "iPad/carsh.mp3"), 2u);
    EXPECT_EQ(count(t, "iPad/bg.mp3"), 1u);
}

// Two pairs meet in one frame, one where the horizontal boat sailed in onto a parked vertical boat,
// one the other way round: the crash handling takes them in scan order (horizontal list first), so
// the fires start at the vertical boats in that order, then at the horizontal ones.
TEST_F(LevelInProcess, PairsAreHandledInScanOrderWhicheverBoatMoved) {
    // Both checks have to give the same order. The layout is built twice, each time in a new
    // level, and SCOPED_TRACE names the check in a failure message.
    for (bool naive : {false, true}) {
        SCOPED_TRACE(naive ? "full scan" : "fast check");
        LevelLayer::setNaiveCollision(naive);
        LevelLayer*  level = start(1);
        eng::Sprite* east = level->targetsHorizontal.at(0);
        eng::Sprite* west = level->targetsHorizontal.at(1);
        eng::Sprite* north = level->targetsVertical.at(0);
        eng::Sprite* south = level->targetsVertical.at(1);
        // East and south are the parked boats, each waiting where the other boat of its pair will
        // arrive. West and north start in open water, away from both.
        east->setPosition(300, 300);
        south->setPosition(800, 500);
        west->setPosition(100, 700);
        north->setPosition(900, 100);
        // A move to the position it already has keeps a boat under way without shifting it, so the
        // coordinates stay exact.
        west->runAction(eng::MoveTo::create(10, {100, 700}));
        north->runAction(eng::MoveTo::create(10, {900, 100}));
        // A frame without a crash first: it lets the check see which boats stand and which are
        // under way before the pairs are brought together.
        step(1);
        ASSERT_FALSE(level->crashed);
        north->stopAllActions();
        north->setPosition(300, 300);
        west->stopAllActions();
        west->setPosition(800, 500);
        step(1);
        ASSERT_TRUE(level->crashed);
        std::vector<eng::Vec2> fires;
        for (eng::Node* f : childrenOfType(level, "particles")) fires.push_back(f->getPosition());
        // North with east at (300, 300) is the first pair and west with south at (800, 500) the
        // second, by the horizontal list. The first two fires are those of north and south, the
        // last two those of east and west, so the positions repeat.
        const std::vector<eng::Vec2> expected = {{300, 300}, {800, 500}, {300, 300}, {800, 500}};
        ASSERT_EQ(fires.size(), expected.size());
        for (size_t i = 0; i < fires.size(); ++i) {
            EXPECT_EQ(fires[i].x, expected[i].x) << "fire " << i;
            EXPECT_EQ(fires[i].y, expected[i].y) << "fire " << i;
        }
        // The level remembers one crashed boat of each direction, and the pair handled last wins:
        // south and west.
        EXPECT_EQ(level->crashedVertical, south);
        EXPECT_EQ(level->crashedHorizontal, west);
        // The next pass builds its own level, so the stage is cleared here and not just in
        // TearDown.
        eng::director::end();
    }
}

// Tests and benchmarks may switch the check within one level. A crash found by the full scan shortens
// the lists behind the fast check's back; switched back, the fast check must still find what the full
// scan finds.
TEST_F(LevelInProcess, FastCheckSwitchedBackOnAfterACrashStillFindsPairs) {
    LevelLayer*  level = start(1);
    eng::Sprite* east = level->targetsHorizontal.at(0);
    eng::Sprite* west = level->targetsHorizontal.at(1);
    eng::Sprite* north = level->targetsVertical.at(0);
    eng::Sprite* south = level->targetsVertical.at(1);
    // At first no boat is near another: north waits 300 units above east, and west is far from
    // south. The two crashes are then brought about one at a time.
    east->setPosition(300, 300);
    north->setPosition(300, 600);
    south->setPosition(800, 500);
    west->setPosition(100, 700);
    west->runAction(eng::MoveTo::create(10, {100, 700}));  // under way the whole time
    step(1);
    ASSERT_FALSE(level->crashed);

    // The full scan finds north on east and takes both out of their lists, which leaves west and
    // south. The fast check did not run in this frame, so it cannot have noticed the change by
    // itself.
    LevelLayer::setNaiveCollision(true);
    north->setPosition(300, 300);
    step(1);
    ASSERT_TRUE(level->crashed);
    ASSERT_EQ(level->targetsHorizontal.size(), 1u);
    ASSERT_EQ(level->targetsVertical.size(), 1u);

    // Back on the fast check, west is put onto south, which has stood still all along. Both lists
    // must become empty, which proves that the remaining pair was found although the lists had
    // shrunk in between.
    LevelLayer::setNaiveCollision(false);
    west->stopAllActions();
    west->setPosition(800, 500);  // sails onto the parked south boat
    step(1);
    EXPECT_TRUE(level->targetsHorizontal.empty()) << "the west boat ran into the south boat";
    EXPECT_TRUE(level->targetsVertical.empty());
}

TEST_F(LevelInProcess, OneBoatOnTwoOthersBurnsTwice) {
    LevelLayer*  level = start(1);
    eng::Sprite* east = level->targetsHorizontal.at(0);
    eng::Sprite* west = level->targetsHorizontal.at(1);
    eng::Sprite* north = level->targetsVertical.at(0);
    eng::Sprite* south = level->targetsVertical.at(1);
    // East lies between north, 20 units above, and south, 20 below, so it forms a pair with each.
    // North and south overlap as well, but two vertical boats do not count as a crash.
    east->setPosition(500, 400);
    north->setPosition(500, 420);
    south->setPosition(500, 380);
    west->setPosition(100, 700);
    step(1);
    const auto fires = childrenOfType(level, "particles");
    ASSERT_EQ(fires.size(), 4u);
    // Two pairs with two fires each make four, and two of them lie on east at (500, 400). Although
    // it is found twice, east must be taken from its list once, leaving west.
    int onEast = 0;
    for (eng::Node* f : fires) onEast += f->getPosition().x == 500 && f->getPosition().y == 400;
    EXPECT_EQ(onEast, 2);
    EXPECT_EQ(level->targetsHorizontal.size(), 1u);
    EXPECT_EQ(level->targetsHorizontal.at(0), west);
    EXPECT_EQ(count(trace(), "iPad/carsh.mp3"), 2u);
}

// Whether the boxes of an east and a north boat touch, as the crash check sees them.
struct GeometryCase {
    // The name is more than a label: the test compares it to choose the layout. A name without a
    // matching branch would leave north far from east, and the case would then check nothing but
    // that distant boats do not crash.
    const char* name;
    bool        crashes;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// The crash box exactly as the game builds it: 0.8 of the picture, factors in double precision.
float boxMin(float centre, float size) { return static_cast<float>(centre - 0.4 * size); }
// Built from the rounded minimum plus the rounded width, and not from the centre, because the last
// bit decides the edge cases. A size of 100 at centre 400 gives 360 and 360 + 80 = 440.
float boxMax(float centre, float size) { return boxMin(centre, size) + static_cast<float>(0.8 * size); }

// The centre at which a box of size starts exactly at edge, or one float past it (beyond = true).
float centreWithMinAt(float edge, float size, bool beyond) {
    // Starts from the arithmetic answer and then steps through neighbouring floats, first down
    // while the box starts too far along, then up while it starts too early. For edge 440 and size
    // 50 the first guess is 460, as 460 - 0.4 * 50 = 440.
    float c = static_cast<float>(edge + 0.4 * size);
    for (int i = 0; i < 64 && boxMin(c, size) > edge; ++i) c = std::nextafter(c, -1e9f);
    for (int i = 0; i < 64 && boxMin(c, size) < edge; ++i) c = std::nextafter(c, 1e9f);
    // Moves on by the smallest possible steps until the box starts strictly past the edge, which
    // is the narrowest gap that must not count as touching.
    if (beyond)
        while (boxMin(c, size) <= edge) c = std::nextafter(c, 1e9f);
    return c;
}

// The fixture already is a googletest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CrashGeometryTest : public LevelInProcess, public ::testing::WithParamInterface<GeometryCase> {};

// Each case is checked by both crash checks, with either boat of the pair arriving last: the boats
// are set in place, one of them sails in from open water while the other has stood still for a frame,
// as a parked boat would.
TEST_P(CrashGeometryTest, BoxesTouchWhenTheyShareAnEdge) {
    const std::string name = GetParam().name;
    for (bool naive : {false, true})
        for (bool northArrives : {true, false}) {
            SCOPED_TRACE(std::string(naive ? "full scan" : "fast check") +
                         (northArrives ? ", north boat arrives" : ", east boat arrives"));
            // Chosen before the level is built, so that the level uses one check from its first
            // frame to its last.
            LevelLayer::setNaiveCollision(naive);
            LevelLayer*  level = start(1);
            eng::Sprite* east = level->targetsHorizontal.at(0);
            eng::Sprite* west = level->targetsHorizontal.at(1);
            eng::Sprite* north = level->targetsVertical.at(0);
            eng::Sprite* south = level->targetsVertical.at(1);
            west->setPosition(100, 700);
            south->setPosition(900, 100);
            // The real picture sizes are used, so the edges computed below follow the pictures if
            // those change.
            const eng::Size e = east->getContentSize(), n = north->getContentSize();
            const float     ex = 400, ey = 300;
            east->setPosition(ex, ey);
            // The starting layout has no two boats close together; the branch for the case then
            // moves what it needs. Cases that do not move north leave it here, out of the way.
            north->setPosition(100, 100);
            if (name == "Overlapping") north->setPosition(ex + 5, ey + 5);
            if (name == "EdgesMeetSideBySide")
                north->setPosition(centreWithMinAt(boxMax(ex, e.width), n.width, false), ey);
            if (name == "OneFloatApartSideBySide")
                north->setPosition(centreWithMinAt(boxMax(ex, e.width), n.width, true), ey);
            if (name == "EdgesMeetOneAboveTheOther")
                north->setPosition(ex, centreWithMinAt(boxMax(ey, e.height), n.height, false));
            if (name == "OneFloatApartOneAboveTheOther")
                north->setPosition(ex, centreWithMinAt(boxMax(ey, e.height), n.height, true));
            if (name == "CornersMeet")
                north->setPosition(centreWithMinAt(boxMax(ex, e.width), n.width, false),
                                   centreWithMinAt(boxMax(ey, e.height), n.height, false));
            if (name == "PicturesOverlapInsideTheMargins") {
                // The pictures overlap by half of what the two margins leave out.
                const float overlap = 0.5f * 0.1f * (e.width + n.width);
                // With widths 100 and 40 the pictures would just touch at a centre distance of 70.
                // The overlap is 0.05 * 140 = 7, so the boats stand 63 apart, while the boxes of
                // 0.8 size meet only at 56.
                north->setPosition(ex + 0.5f * (e.width + n.width) - overlap, ey);
            }
            // West is put exactly on east. Both are horizontal, so even a full overlap is no
            // crash.
            if (name == "TwoHorizontalBoatsOverlap") west->setPosition(ex, ey);
            // East is sent away, so that the two vertical boats lie on each other and no
            // horizontal one is near.
            if (name == "TwoVerticalBoatsOverlap") {
                east->setPosition(900, 700);
                north->setPosition(ex, ey);
                south->setPosition(ex, ey);
            }
            // The arriving boat waits under way in open water for one frame, the others stand still.
            eng::Sprite*    mover = northArrives ? north : east;
            // The final position is saved and set again later, not reached by a move: a move
            // ending near it could miss the one float that separates touching from not touching.
            const eng::Vec2 placed = mover->getPosition();
            mover->setPosition(700, 700);
            mover->runAction(eng::MoveTo::create(10, {700, 700}));
            step(1);
            // Shows that the waiting place is clear, so a crash after the next step can come from
            // the arrival alone.
            ASSERT_FALSE(level->crashed);
            mover->stopAllActions();
            mover->setPosition(placed);
            step(1);
            // In the cases about two boats of one direction the arriving boat may be one that is
            // not in the overlap; the answer must still be that there is no crash.
            EXPECT_EQ(level->crashed, GetParam().crashes);
            eng::director::end();
        }
}

// Touching counts as a crash, at an edge as well as at a corner; the gap of one float and the
// overlap inside the margins mark the other side of that limit.
INSTANTIATE_TEST_SUITE_P(Play, CrashGeometryTest,
                         ::testing::Values(GeometryCase{"Overlapping", true},
                                           GeometryCase{"EdgesMeetSideBySide", true},
                                           GeometryCase{"OneFloatApartSideBySide", false},
                                           GeometryCase{"EdgesMeetOneAboveTheOther", true},
                                           GeometryCase{"OneFloatApartOneAboveTheOther", false},
                                           GeometryCase{"CornersMeet", true},
                                           GeometryCase{"PicturesOverlapInsideTheMargins", false},
                                           GeometryCase{"TwoHorizontalBoatsOverlap", false},
                                           GeometryCase{"TwoVerticalBoatsOverlap", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(LevelInProcess, CrashStopsTheLastHorizontalBoatEvenWhenItWasNotInIt) {
    LevelLayer*  level = start(1);
    eng::Sprite* east = level->targetsHorizontal.at(0);
    // The last entry of the horizontal list is the one a crash stops, so it is picked by the
    // list's size and not by a fixed index.
    eng::Sprite* west = level->targetsHorizontal.at(level->targetsHorizontal.size() - 1);
    eng::Sprite* north = level->targetsVertical.at(0);
    eng::Sprite* south = level->targetsVertical.at(1);
    east->setPosition(300, 300);
    north->setPosition(300, 300);
    south->setPosition(900, 100);
    west->setPosition(100, 700);
    // Both bystanders are given real moves, so that whether each still has a running action after
    // the crash tells which of them was stopped.
    west->runAction(eng::MoveTo::create(5, {100, 750}));
    south->runAction(eng::MoveTo::create(5, {900, 50}));
    step(1);
    ASSERT_TRUE(level->crashed);
    EXPECT_EQ(west->getNumberOfRunningActions(), 0u) << "the last horizontal boat stops with the crash";
    EXPECT_EQ(south->getNumberOfRunningActions(), 1u) << "a vertical boat out of the crash sails on";
}

// ---- the game-over board, restart, sharing, advertisements --------------------------------------------

// Each level's own stored high score, different in every level so that a board shows the wrong one
// visibly.
long seededHighScore(int level) { return 1000 + 100 * level; }
// Level 3, for example, gets 1000 + 100 * 3 = 1300 under highscoreL3.
void seedAllHighScores(const fs::path& dataDir) {
    std::vector<std::pair<std::string, long>> rows;
    for (int l = 1; l <= 5; ++l) rows.push_back({highScoreKey(l), seededHighScore(l)});
    seedStore(dataDir, rows);
}

// Both frames stay -1 until they are found. A crash without a board leaves boardFrame at -1 and
// the dump invalid, and the tests check for this before they use the rest.
struct BoardGame {
    int     crash = -1, boardFrame = -1;
    GameRun run;
    Dump    board;
};

// A game of level n left alone until its board is up, with every level's high score stored.
const BoardGame& boardGame(int level) {
    // Kept per level for the whole process, since several tests use the same game. References into
    // a std::map stay valid when other levels are added, so the returned one can be held. A level
    // without a board is remembered as well and is not run again.
    static std::map<int, BoardGame> cache;
    auto                            it = cache.find(level);
    if (it != cache.end()) return it->second;
    BoardGame& b = cache[level];
    // The first run finds the frame in which the board's sound plays; the second repeats the game
    // and dumps the frame after it. Each gets its own freshly seeded folder, so both start from
    // equal settings.
    Game       probe(level, 7);
    probe.dataDir = scratch.fresh("board-data");
    seedAllHighScores(probe.dataDir);
    const GameRun first = probe.run();
    b.crash = firstCrashFrame(first);
    const auto over = first.plays("iPad/bg.mp3");
    if (over.empty()) return b;
    b.boardFrame = frameOf(over[0]["t"]);
    Game g(level, 7);
    g.dataDir = scratch.fresh("board-data");
    seedAllHighScores(g.dataDir);
    b.run = g.dump(b.boardFrame + 1, "board.json").run();
    b.board = b.run.dump("board.json");
    return b;
}

class BoardTest : public ::testing::TestWithParam<int> {};

TEST_P(BoardTest, BoardLaysOutItsTenElements) {
    const int        level = GetParam();
    const BoardGame& b = boardGame(level);
    ASSERT_GE(b.boardFrame, 0) << "no board came up";
    // The board comes 1.5 s after the crash, which is 90 frames at 60 a second, in every level.
    EXPECT_EQ(b.boardFrame, b.crash + 90);
    const Dump& d = b.board;
    ASSERT_TRUE(d.valid());
    const double W = d.background()["width"], H = d.background()["height"];
    const double Ox = 0, Oy = 0;

    struct Element {
        const char* file;  // or null for the labels
        const char* text;
        Pt          at;
        int         z;
    };
    // The expected height of the share button depends on the size of its backing picture, so that
    // node is looked up before the table is built.
    const json* share =
        d.withFile("iPad/share-bg.png").empty() ? nullptr : d.withFile("iPad/share-bg.png")[0];
    ASSERT_NE(share, nullptr);
    const double      shareY = 0.5 * (*share)["height"].get<double>();
    const std::string best = std::to_string(seededHighScore(level));
    // Positions are fractions of the background's size: on one of 1000 by 800 the restart button
    // belongs at (510, 272). The rows are in the order in which the game creates the elements, and
    // the loop checks that order, so do not sort them.
    const Element     table[] = {
            {"iPad/blackScreen-ipad.png", nullptr, {0.5 * W + Ox, 0.5 * H + Oy}, 1},
            {"iPad/score-board-ipad.png", nullptr, {0.5 * W, 0.5 * H - 40}, 3},
            {"iPad/game-over-ipad.png", nullptr, {0.5 * W, H - 175}, 3},
            {"iPad/restart-ipad.png", nullptr, {0.51 * W, 0.34 * H}, 3},
            {"iPad/menu-ipad.png", nullptr, {0.51 * W, 0.22 * H}, 3},
            {"iPad/Home-ipad.png", nullptr, {0.51 * W, 0.1 * H}, 3},
            {nullptr, "0", {0.5 * W, 0.58 * H}, 3},
            {nullptr, best.c_str(), {0.5 * W, 0.47 * H}, 3},
            {"iPad/share-bg.png", nullptr, {0.87 * W + Ox, shareY}, 1},
            {"iPad/share.png", nullptr, {0.87 * W + Ox, 0.98 * shareY}, 3},
    };
    const auto boardLabels = d.labels(3);
    ASSERT_EQ(boardLabels.size(), 2u);
    long lastId = 0;
    for (size_t i = 0; i < std::size(table); ++i) {
        const Element& e = table[i];
        SCOPED_TRACE("board element " + std::to_string(i + 1));
        const json* n = nullptr;
        if (e.file) {
            const auto found = d.withFile(e.file);
            ASSERT_EQ(found.size(), 1u);
            n = found[0];
        } else {
            // The seventh row, index 6, is the score and the eighth the high score; the labels
            // come in creation order as well. The score is 0 because nobody tapped in this game.
            n = boardLabels[i == 6 ? 0 : 1];
            EXPECT_EQ((*n)["text"], e.text);
            EXPECT_EQ((*n)["file"], "fonts/arial.ttf");
        }
        const Pt p = d.inBackground(*n);
        EXPECT_NEAR(p.x, e.at.x, 0.01);
        EXPECT_NEAR(p.y, e.at.y, 0.01);
        // Buttons sit alone in a menu on the background, which carries the z.
        const json& holder = (*n)["type"] == "item" ? d.parentOf(*n) : *n;
        EXPECT_EQ(holder["parent"], d.background()["id"]);
        EXPECT_EQ(holder["z"], e.z);
        EXPECT_TRUE((*n)["visible"] && holder["visible"]);
        // Ids grow as nodes are made, so a larger id than the previous row's proves the order of
        // creation.
        EXPECT_GT((*n)["id"].get<long>(), lastId) << "made out of order";
        lastId = (*n)["id"];
    }
    // The share button: the menu carries the position, the item keeps its own default.
    const json& shareItem = *d.withFile("iPad/share.png")[0];
    // If the item had a position of its own, it would be added to the menu's and the button would
    // sit somewhere else.
    EXPECT_EQ(shareItem["x"], 0);
    EXPECT_EQ(shareItem["y"], 0);
}

TEST_P(BoardTest, OnlyLevelOneAsksForInterstitials) {
    const int        level = GetParam();
    const BoardGame& b = boardGame(level);
    ASSERT_GE(b.boardFrame, 0);
    const auto asks = b.run.logs("Static helloWorld");
    // Level 1 asks when the board appears and once more 60 frames, or one second, later; the other
    // levels must not ask at all.
    if (level == 1) {
        EXPECT_EQ(framesOf(asks), (std::vector<int>{b.boardFrame, b.boardFrame + 60}));
    } else {
        EXPECT_TRUE(asks.empty());
    }
}

TEST_P(BoardTest, RestartBuildsAFreshLevel) {
    const int        level = GetParam();
    const BoardGame& b = boardGame(level);
    ASSERT_TRUE(b.board.valid());
    const auto restart = b.board.withFile("iPad/restart-ipad.png");
    ASSERT_EQ(restart.size(), 1u);
    // Half a second after the board is up. With a board at frame 300 the press is at 330, the dump
    // at 400 and the end at 410, so the new level has 70 frames to start sailing.
    const int press = b.boardFrame + 30;
    Game      g(level, (press + 80) / 60.0);
    // Seeded like the game the button's position was read from, so the high score in the fresh HUD
    // can be checked against the level's own value.
    g.dataDir = scratch.fresh("board-data");
    seedAllHighScores(g.dataDir);
    const GameRun r =
        g.tap(press, b.board.toView(b.board.inBackground(*restart[0]))).dump(press + 70, "fresh.json").run();
    ASSERT_EQ(r.status, 0) << r.stderrText();

    // The click, all effects stopped, then the same level again.
    std::vector<json> after;
    // Just the press frame, and in it just sounds and scene changes, because their order is what
    // counts here. The click comes before stopAll, so the stop also covers the click.
    for (const json& e : r.trace)
        if (frameOf(e["t"]) == press && (e["ev"] == "sfx" || e["ev"] == "scene")) after.push_back(e);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]["action"], "play");
    EXPECT_EQ(after[0]["file"], level == 3 ? "button.mp3" : "iPad/button.mp3");
    EXPECT_EQ(after[1]["action"], "stopAll");
    EXPECT_EQ(after[2]["name"], "level" + std::to_string(level));

    const Dump fresh = r.dump("fresh.json");
    ASSERT_TRUE(fresh.valid());
    EXPECT_EQ(fresh.scene(), "level" + std::to_string(level));
    EXPECT_TRUE(fresh.withFile("iPad/blackScreen-ipad.png").empty());
    EXPECT_TRUE(fresh.onBackground("particles").empty());
    const auto labels = fresh.labels(1);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ((*labels[0])["text"], "0");
    EXPECT_EQ((*labels[1])["text"], std::to_string(seededHighScore(level)));
    // The crash had hidden the HUD and stopped the boats; both have to be back to normal, which
    // shows that the new level takes over nothing from the old one.
    for (const json* n : hud(fresh)) EXPECT_TRUE((*n)["visible"]);
    for (const json* boat : fresh.boats()) EXPECT_TRUE(hasActions(*boat)) << "boats of the new game sail";
}

INSTANTIATE_TEST_SUITE_P(Play, BoardTest, ::testing::Range(1, 6),
                         [](const auto& tested) { return "Level" + std::to_string(tested.param); });

TEST(PlayAds, WithAJavaVmLevelOneCallsTheInterstitialTwice) {
    for (int level : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Game g(level, 7);
        // Makes Game::run() leave out --no-java, so the program may start a Java VM.
        g.options.push_back("--java");
        const GameRun r = g.run();
        ASSERT_EQ(r.status, 0) << r.stderrText();
        // A machine without a Java VM cannot run this test, so it is skipped as a whole at the
        // first level and does not fail.
        if (r.stderrText().find("no Java VM") != std::string::npos) GTEST_SKIP() << r.stderrText();
        const auto over = r.plays("iPad/bg.mp3");
        ASSERT_EQ(over.size(), 1u);
        std::vector<int> calls;
        for (const json& e : r.events("java"))
            if (e["method"] == "callInterstitialAd") {
                EXPECT_EQ(e["class"], "com/velmoor/skerrow/Skerrow");
                calls.push_back(frameOf(e["t"]));
            }
        const int board = frameOf(over[0]["t"]);
        // The calls follow the same times as the log lines in OnlyLevelOneAsksForInterstitials: at
        // the board's frame and 60 frames later for level 1, none for level 2.
        EXPECT_EQ(calls, level == 1 ? (std::vector<int>{board, board + 60}) : std::vector<int>{});
    }
}

// Mean brightness (0..255) of a rectangle of view pixels of a picture file.
double meanBrightness(const fs::path& file, int x0, int y0, int x1, int y1, int* width = nullptr,
                      int* height = nullptr) {
    // Returns -1 when the picture cannot be read or the rectangle holds no pixels, so callers must
    // rule out negative results before they compare. The right and lower limits are cut to the
    // picture's size, the left and upper ones are not.
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return -1;
    // Brought to three bytes per pixel in the order red, green, blue, whatever the file had, so
    // the loop can step by 3. The conversion makes a new surface, and the loaded one can be freed
    // at once.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!s) return -1;
    if (width) *width = s->w;
    if (height) *height = s->h;
    double sum = 0;
    long   n = 0;
    for (int y = y0; y < std::min(y1, s->h); ++y)
        for (int x = x0; x < std::min(x1, s->w); ++x) {
            // Rows are pitch bytes apart, which may be more than three times the width.
            const auto* px = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 3;
            // The usual weights for brightness: a pixel of (100, 200, 50) counts 29.9 + 117.4 +
            // 5.7 = 153.
            sum += 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
            ++n;
        }
    SDL_FreeSurface(s);
    return n ? sum / static_cast<double>(n) : -1;
}

// Share pressed once at each of the given frames after the board came up.
GameRun shareAt(const BoardGame& b, const std::vector<int>& presses) {
    // The button's place comes from the board game that was already played, and its frame too, as
    // the level runs the same way again. The game ends 200 frames after the board came up, so
    // presses have to be below that.
    const auto button = b.board.withFile("iPad/share.png");
    Game       g(1, (b.boardFrame + 200) / 60.0);
    // A picture from the first second, before any crash, for comparing the brightness of the open
    // water.
    g.screenshot(60, "playing.png");
    for (int p : presses) g.tap(b.boardFrame + p, b.board.toView(b.board.inBackground(*button[0])));
    return g.run();
}

TEST(PlayShare, ShareSavesTheDimmedSceneAsJpegAndHandsOverItsPath) {
    const BoardGame& b = boardGame(1);
    ASSERT_TRUE(b.board.valid());
    ASSERT_EQ(b.board.withFile("iPad/share.png").size(), 1u);
    const GameRun r = shareAt(b, {30});
    ASSERT_EQ(r.status, 0) << r.stderrText();

    // Put together as text with a slash, because the log line is compared character by character.
    const std::string        path = r.data.string() + "/screenshot.jpg";
    std::vector<std::string> texts;
    for (const json& e : r.events("log"))
        if (frameOf(e["t"]) == b.boardFrame + 30) texts.push_back(e["text"]);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Save Image");
    EXPECT_EQ(texts[1], "Call PlayScreen: " + path);
    ASSERT_TRUE(fs::exists(path));
    int w = 0, h = 0;
    // A strip left of the board where only the dimmed water shows.
    const double dimmed = meanBrightness(path, 20, 250, 230, 600, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    const double open = meanBrightness(r.dir / "playing.png", 20, 250, 230, 600);
    ASSERT_GT(open, 0) << "no picture of the game before the crash";
    // Reading failures give -1, which would pass this comparison, hence the separate check that
    // the value is not negative.
    EXPECT_LT(dimmed, 0.6 * open) << "the shared picture should show the dimming screen";
    EXPECT_GE(dimmed, 0);
    // Without Java the program keeps the picture itself; headless, in the data folder's pictures/.
    for (const auto& entry : fs::directory_iterator(r.data))
        EXPECT_TRUE(entry.path().filename() == "screenshot.jpg" || entry.path().filename() == "pictures" ||
                    entry.path().filename().string().rfind("settings.db", 0) == 0)
            << "left behind: " << entry.path();
    // The kept picture's name starts with the level and the score, here level 1 and 0 points. The
    // error code makes a missing folder an empty list instead of an exception, so the test then
    // fails with a count of 0.
    size_t          kept = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(r.data / "pictures", ec))
        kept += entry.path().filename().string().rfind("Skerrow level 1 - 0 - ", 0) == 0;
    EXPECT_EQ(kept, 1u);
}

// Links planted in the data folder at the picture's name and at names a writer might use for its
// temporary lead out of it; the share never writes through them.
TEST(PlayShare, PlantedLinksInTheDataFolderAreNeverFollowed) {
    const BoardGame& b = boardGame(1);
    ASSERT_TRUE(b.board.valid());
    const fs::path outside = scratch.fresh("outside");
    std::ofstream(outside / "victim") << "precious";
    Game g(1, (b.boardFrame + 100) / 60.0);
    g.dataDir = scratch.fresh("planted-data");
    // All three names lead to the same file outside the data folder, so a write through any of
    // them would change its text.
    for (const char* name : {"screenshot.jpg", "screenshot.jpg.tmp", ".screenshot.jpg.tmp"})
        fs::create_symlink(outside / "victim", g.dataDir / name);
    const auto button = b.board.withFile("iPad/share.png");
    ASSERT_EQ(button.size(), 1u);
    g.tap(b.boardFrame + 30, b.board.toView(b.board.inBackground(*button[0])));
    const GameRun r = g.run();
    ASSERT_EQ(r.status, 0) << r.stderrText();
    EXPECT_EQ(readFile(outside / "victim"), "precious");
    // symlink_status looks at the name itself and does not follow a link. A plain status would
    // report the target's type and call a link that is still there a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(g.dataDir / "screenshot.jpg")));
    const std::string picture = readFile(g.dataDir / "screenshot.jpg");
    ASSERT_GT(picture.size(), 2u);
    // A JPEG file begins with the bytes FF D8, so this tells a real picture from an empty or
    // leftover file.
    EXPECT_EQ(picture.substr(0, 2), "\xff\xd8") << "a JPEG took the link's place";
}

TEST(PlayShare, SecondShareOverwritesTheFirst) {
    const BoardGame& b = boardGame(1);
    ASSERT_TRUE(b.board.valid());
    // Three games that differ only in when share is pressed. If the second press replaces the
    // file, the game with both presses must end with the same bytes as the game with the late
    // press alone.
    const GameRun     once = shareAt(b, {30});
    const GameRun     twice = shareAt(b, {30, 90});
    const GameRun     late = shareAt(b, {90});
    const std::string path = twice.data.string() + "/screenshot.jpg";
    EXPECT_EQ(twice.logs("Call PlayScreen: " + path).size(), 2u);
    const std::string first = readFile(once.data / "screenshot.jpg"),
                      second = readFile(twice.data / "screenshot.jpg"),
                      last = readFile(late.data / "screenshot.jpg");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    // If both moments gave the same picture, the next comparison would hold even when the second
    // share had changed nothing.
    ASSERT_NE(first, last) << "the two moments should look different (the fires burn)";
    EXPECT_EQ(second, last) << "the file should hold the second share";
}

}  // namespace
