// End-to-end tests of the five levels through the program's dumps and traces: the boats put on
// their lanes at set-up, the stream of spawns drawn from the unseeded lrand48 sequence, respawning
// at the end of a crossing, scaling to the view, and the heads-up display's stored values.
//
// The expected lanes are written out here as tables (tag, kind, offset) so that a wrong number in a
// level's own table shows up as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/internal/program_setup.h"
#include "engine/store.h"
#include "tests/build_paths.h"
#include "tests/game_run.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

enum class Kind { West, East, North, South };

struct LaneSpec {
    int                                                             tag;
    Kind                                                            kind;
    std::function<double(double W, double H, double ox, double oy)> offset;
    int                                                             pictures = 16;
};

struct LevelSpec {
    int                   level;
    std::vector<LaneSpec> lanes;
    std::vector<int>      spawnOrder;  // lane tags in the order set-up starts them
    int                   timeModulus, timeBase;

    const LaneSpec& lane(int tag) const {
        for (const LaneSpec& l : lanes)
            if (l.tag == tag) return l;
        throw std::out_of_range("no lane with tag " + std::to_string(tag));
    }
};

void PrintTo(const LevelSpec& s, std::ostream* os) { *os << "level" << s.level; }

// Lane offsets: a y from the picture's middle row, an x from its middle column, or level 5's
// columns in steps of W × 0.0833 (that decimal, not a twelfth; they add no origin).
auto midY(double d) {
    return [d](double, double H, double, double oy) { return H * 0.5 + oy + d; };
}
auto midX(double d) {
    return [d](double W, double, double ox, double) { return W * 0.5 + ox + d; };
}
auto column(double n, double d) {
    return [n, d](double W, double, double, double) { return (W * 0.0833) * n + d; };
}

// clang-format off
const LevelSpec kLevels[] = {
    {1, {{1, Kind::West, midY(45)}, {2, Kind::East, midY(-40)}, {3, Kind::North, midX(45)},
         {4, Kind::South, midX(-45)}},
     {2, 3, 4, 1}, 3, 4},
    {2, {{1, Kind::West, midY(45)}, {2, Kind::East, midY(-40)}, {3, Kind::North, midX(215)},
         {4, Kind::South, midX(130), 13}},
     {2, 3, 4, 1}, 3, 4},
    {3, {{1, Kind::West, midY(160)}, {2, Kind::East, midY(80)}, {5, Kind::West, midY(-270)},
         {6, Kind::East, midY(-185)}, {3, Kind::North, midX(45)}, {4, Kind::South, midX(-45)}},
     {2, 6, 3, 4, 1, 5}, 4, 4},
    {4, {{1, Kind::West, midY(45)}, {2, Kind::East, midY(-40)}, {3, Kind::North, midX(-130)},
         {4, Kind::South, midX(-210)}, {5, Kind::North, midX(210)}, {6, Kind::South, midX(130)}},
     {2, 3, 5, 4, 6, 1}, 4, 4},
    {5, {{1, Kind::West, midY(20)}, {2, Kind::East, midY(-65)}, {3, Kind::North, column(2, -35)},
         {4, Kind::South, column(2, 45)}, {5, Kind::North, midX(45)}, {6, Kind::South, midX(-45)},
         {7, Kind::North, column(10, -35)}, {8, Kind::South, column(10, 45)}},
     {2, 3, 5, 7, 4, 6, 8, 1}, 3, 5},
};
// clang-format on

const std::vector<long>& draws() {
    static const std::vector<long> r = unseededLrand48(20000);
    return r;
}

struct Point {
    double x, y;
};

// The level's geometry as the dump shows it: background size (W, H) and the visible origin (0, 0).
struct Geometry {
    double W = 0, H = 0, ox = 0, oy = 0;
    long   backgroundId = 0;
};

Geometry geometry(const json& dump) {
    Geometry          g;
    std::vector<json> bg = dumpNodes(dump, "sprite", "iPad/levelbg-");
    if (bg.size() != 1) {
        ADD_FAILURE() << "expected one background, found " << bg.size();
        return g;
    }
    g.W = bg[0]["width"];
    g.H = bg[0]["height"];
    g.backgroundId = bg[0]["id"];
    return g;
}

std::string boatFile(long k) { return "iPad/boat" + std::to_string(k) + ".png"; }

std::pair<int, int> boatSize(const std::string& file) {
    return pngSize(std::string(testing_paths::assets()) + "/" + file);
}

Point startPoint(const LaneSpec& lane, const Geometry& g, const std::string& file) {
    const double L = lane.offset(g.W, g.H, g.ox, g.oy);
    const auto [bw, bh] = boatSize(file);
    switch (lane.kind) {
        case Kind::West:
            return {bw - 200.0, L};
        case Kind::East:
            return {g.W + 200, L};
        case Kind::North:
            return {L, g.H + g.oy + 200};
        case Kind::South:
            return {L, bh * 0.5 - 200};
    }
    return {};
}

Point endPoint(const LaneSpec& lane, const Geometry& g) {
    const double L = lane.offset(g.W, g.H, g.ox, g.oy);
    switch (lane.kind) {
        case Kind::West:
            return {g.W + 100, L};
        case Kind::East:
            return {-100, L};
        case Kind::North:
            return {L, -100};
        case Kind::South:
            return {L, g.H + 100};
    }
    return {};
}

double turn(Kind k) {
    switch (k) {
        case Kind::West:
            return 90;
        case Kind::East:
            return 270;
        case Kind::North:
            return 180;
        case Kind::South:
            return 360;
    }
    return 0;
}

constexpr double kNear = 0.01;  // dumps print six significant digits, traces two decimals

void expectAt(const json& xy, Point p, const std::string& what) {
    ASSERT_TRUE(xy.is_array() && xy.size() == 2) << what << ": " << xy;
    EXPECT_NEAR(xy[0].get<double>(), p.x, kNear) << what << " x";
    EXPECT_NEAR(xy[1].get<double>(), p.y, kNear) << what << " y";
}

// Boats of the dump in spawn order (node ids grow with creation).
std::vector<json> boats(const json& dump) {
    std::vector<json> b = dumpNodes(dump, "sprite", "iPad/boat");
    std::sort(b.begin(), b.end(), [](const json& a, const json& c) { return a["id"] < c["id"]; });
    return b;
}

// A time in the script that falls on frame `frame` exactly.
std::string frameTime(long frame) {
    char b[32];
    snprintf(b, sizeof b, "%.9f", static_cast<double>(frame) / 60.0);  // within the parser's 1e-9
    return b;
}

class Levels : public ::testing::TestWithParam<LevelSpec> {};

// ---- set-up ------------------------------------------------------------------------------------------

TEST_P(Levels, SetUpPutsOneBoatOnEveryLaneFromTheFirstDraws) {
    const LevelSpec& spec = GetParam();
    ASSERT_EQ(draws()[0], 0);
    ASSERT_EQ(draws()[1], 2116118);  // the unseeded sequence, as the game sees it
    GameRun run = runGame({"--level", std::to_string(spec.level), "--frames", "1"}, "at 0 dump start.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json start = run.readJson("start.json");
    ASSERT_TRUE(start.is_object());
    EXPECT_EQ(start["scene"], "level" + std::to_string(spec.level));
    const Geometry g = geometry(start);
    ASSERT_GT(g.W, 0);

    const std::vector<json> b = boats(start);
    ASSERT_EQ(b.size(), spec.lanes.size());
    const std::vector<json> spawns = run.events("spawn");
    ASSERT_EQ(spawns.size(), spec.lanes.size());
    std::set<int> tags;
    for (size_t i = 0; i < b.size(); ++i) {
        const json& boat = b[i];
        const int   tag = boat["tag"];
        SCOPED_TRACE("spawn " + std::to_string(i) + ", lane tag " + std::to_string(tag));
        EXPECT_EQ(tag, spec.spawnOrder[i]);
        tags.insert(tag);
        const LaneSpec&   lane = spec.lane(tag);
        const std::string file = boatFile(draws()[2 * i] % lane.pictures + 1);
        const double duration = static_cast<double>(draws()[2 * i + 1] % spec.timeModulus + spec.timeBase);
        const Point  from = startPoint(lane, g, file), to = endPoint(lane, g);

        EXPECT_EQ(boat["file"], file);
        EXPECT_EQ(boat["parent"], g.backgroundId);
        EXPECT_EQ(boat["z"], 0);
        EXPECT_EQ(boat["visible"], true);
        EXPECT_EQ(boat["rotation"], 0);
        const auto [bw, bh] = boatSize(file);
        EXPECT_EQ(boat["width"], bw);
        EXPECT_EQ(boat["height"], bh);
        expectAt(json::array({boat["x"], boat["y"]}), from, "start");

        const json& actions = boat["actions"];
        ASSERT_EQ(actions.size(), 2u) << actions;
        EXPECT_EQ(actions[0]["type"], "rotateBy");
        EXPECT_NEAR(actions[0]["duration"].get<double>(), 0.1, 1e-6);
        EXPECT_EQ(actions[0]["angle"], turn(lane.kind));
        EXPECT_EQ(actions[0]["elapsed"], 0);
        ASSERT_EQ(actions[1]["type"], "sequence");
        EXPECT_EQ(actions[1]["current"], 0);
        const json& parts = actions[1]["actions"];
        ASSERT_EQ(parts.size(), 2u) << parts;
        EXPECT_EQ(parts[0]["type"], "moveTo");
        EXPECT_EQ(parts[0]["duration"], duration);
        EXPECT_EQ(parts[0]["elapsed"], 0);
        expectAt(parts[0]["to"], to, "move-to end");
        EXPECT_EQ(parts[1]["type"], "callFunc");

        // The trace tells the same story, in the same order, at time 0.
        const json& s = spawns[i];
        EXPECT_EQ(s["t"], 0);
        EXPECT_EQ(s["tag"], tag);
        EXPECT_EQ(s["file"], file);
        expectAt(s["from"], from, "spawn from");
        expectAt(s["to"], to, "spawn to");
        EXPECT_EQ(s["duration"], duration);
    }
    EXPECT_EQ(tags.size(), spec.lanes.size()) << "one boat per lane";
}

// ---- the spawn stream ----------------------------------------------------------------------------------

// With the bot keeping the level alive, hundreds of boats are spawned by arrivals and by taps; every
// one of them takes the next two draws of the sequence: its picture, then its crossing time.
TEST_P(Levels, EverySpawnTakesTheNextTwoDraws) {
    const LevelSpec& spec = GetParam();
    GameRun          run = runGame({"--level", std::to_string(spec.level), "--seconds", "120", "--autoplay"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> spawns = run.events("spawn");
    ASSERT_GT(spawns.size(), 150u) << "the bot should keep the level going";
    ASSERT_LE(2 * spawns.size(), draws().size());
    const Geometry g = geometry(run.dump);

    std::map<int, std::set<int>> picturesByLane;  // lane tag → pictures seen
    std::set<double>             durations;
    for (size_t k = 0; k < spawns.size(); ++k) {
        const json&       s = spawns[k];
        const int         tag = s["tag"];
        const LaneSpec&   lane = spec.lane(tag);
        const long        picture = draws()[2 * k] % lane.pictures + 1;
        const std::string file = boatFile(picture);
        ASSERT_EQ(s["file"], file) << "spawn " << k << " on lane " << tag << " at t=" << s["t"];
        picturesByLane[tag].insert(static_cast<int>(picture));
        expectAt(s["from"], startPoint(lane, g, file), "spawn " + std::to_string(k) + " from");
        if (s["duration"].is_null()) continue;  // frozen after a crash: it still drew its time
        const double duration = static_cast<double>(draws()[2 * k + 1] % spec.timeModulus + spec.timeBase);
        ASSERT_EQ(s["duration"], duration) << "spawn " << k;
        durations.insert(duration);
        expectAt(s["to"], endPoint(lane, g), "spawn " + std::to_string(k) + " to");
    }
    // Every crossing time of the level's range turns up, and nothing outside it.
    EXPECT_EQ(durations.size(), static_cast<size_t>(spec.timeModulus));
    EXPECT_EQ(*durations.begin(), spec.timeBase);
    EXPECT_EQ(picturesByLane.size(), spec.lanes.size()) << "every lane keeps spawning";
}

// Level 2's south lane only ever shows pictures 1 to 13; its other lanes use all sixteen.
TEST(Level2, SouthLaneUsesPicturesOneToThirteen) {
    GameRun run = runGame({"--level", "2", "--seconds", "300", "--autoplay"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<int, std::set<int>> pictures;
    for (const json& s : run.events("spawn")) {
        int k = 0;
        ASSERT_EQ(sscanf(s["file"].get<std::string>().c_str(), "iPad/boat%d.png", &k), 1) << s;
        pictures[s["tag"]].insert(k);
    }
    ASSERT_GE(pictures[4].size(), 13u) << "every one of the thirteen should show up over a long game";
    EXPECT_EQ(*pictures[4].begin(), 1);
    EXPECT_EQ(*pictures[4].rbegin(), 13);
    for (int tag : {1, 2, 3}) EXPECT_EQ(*pictures[tag].rbegin(), 16) << "lane " << tag;
}

// ---- respawning -----------------------------------------------------------------------------------

// The boats of one lane in a dump, oldest first.
std::vector<json> boatsOfLane(const json& dump, int tag) {
    std::vector<json> out;
    for (const json& b : boats(dump))
        if (b["tag"] == tag) out.push_back(b);
    return out;
}

// Checks a lane across the frame in which its boat reaches the end point: a frame earlier the boat
// is under way and alone on the lane; on the frame, it is parked at the end point with nothing left
// to do and one new boat stands at the start point, about to set off. Returns false (checking
// nothing) when the boat had already been stopped by a crash.
bool expectRespawn(const json& before, const json& at, const LaneSpec& lane, const Geometry& g) {
    const std::vector<json> lastFrame = boatsOfLane(before, lane.tag);
    EXPECT_EQ(lastFrame.size(), 1u) << "nothing respawns before the boat arrives";
    if (lastFrame.size() != 1 || lastFrame[0]["actions"].empty()) return false;
    const Point end = endPoint(lane, g);
    EXPECT_FALSE(std::abs(lastFrame[0]["x"].get<double>() - end.x) < kNear &&
                 std::abs(lastFrame[0]["y"].get<double>() - end.y) < kNear)
        << "arrived a frame early";

    const std::vector<json> now = boatsOfLane(at, lane.tag);
    EXPECT_EQ(now.size(), 2u) << "the arrival spawns exactly one new boat";
    if (now.size() != 2) return true;
    const json& old = now[0];
    const json& fresh = now[1];
    EXPECT_EQ(old["id"], lastFrame[0]["id"]);
    expectAt(json::array({old["x"], old["y"]}), end, "parked boat");
    EXPECT_TRUE(old["actions"].empty()) << old["actions"];
    EXPECT_EQ(old["rotation"], turn(lane.kind));
    EXPECT_EQ(old["parent"], g.backgroundId);
    expectAt(json::array({fresh["x"], fresh["y"]}), startPoint(lane, g, fresh["file"].get<std::string>()),
             "new boat");
    EXPECT_EQ(fresh["rotation"], 0);
    if (!fresh["actions"].empty()) {
        EXPECT_EQ(fresh["actions"].size(), 2u);
        const json& move = fresh["actions"].back()["actions"][0];
        EXPECT_EQ(move["elapsed"], 0) << "a boat spawned in this frame sets off in the next";
        expectAt(move["to"], end, "new boat's move-to");
    } else {
        // Spawned after a crash: frozen where it starts, and the level shows no score panel.
        EXPECT_EQ(dumpNodeWithFile(at, "iPad/lblscore-ipad.png")["visible"], false);
    }
    return true;
}

// Untouched, a first boat of d seconds arrives on frame d·60 and its lane respawns. The first boats
// of lanes that meet stop where they crash; those lanes are left out here.
TEST_P(Levels, ABoatThatArrivesRespawnsItsLaneOnItsFrame) {
    const LevelSpec&    spec = GetParam();
    std::set<long>      frames;
    std::map<int, long> endFrame;  // lane tag → frame its first crossing ends
    for (size_t i = 0; i < spec.spawnOrder.size(); ++i) {
        const long d = draws()[2 * i + 1] % spec.timeModulus + spec.timeBase;
        endFrame[spec.spawnOrder[i]] = d * 60;
        frames.insert(d * 60 - 1);
        frames.insert(d * 60);
    }
    std::string script;
    for (long f : frames) script += "at " + frameTime(f) + " dump f" + std::to_string(f) + ".json\n";
    GameRun run = runGame({"--level", std::to_string(spec.level), "--seconds", "8"}, script);
    ASSERT_EQ(run.status, 0) << run.err;

    int arrived = 0;
    for (const auto& [tag, frame] : endFrame) {
        SCOPED_TRACE("lane " + std::to_string(tag) + ", crossing ends on frame " + std::to_string(frame));
        const json before = run.readJson("f" + std::to_string(frame - 1) + ".json");
        const json at = run.readJson("f" + std::to_string(frame) + ".json");
        ASSERT_TRUE(before.is_object() && at.is_object());
        arrived += expectRespawn(before, at, spec.lane(tag), geometry(at));
    }
    // In the unseeded game level 1's four first boats all meet; every other level has a lane whose
    // first boat gets through.
    if (spec.level != 1) {
        EXPECT_GE(arrived, 1) << "no lane's first boat arrived: the check proved nothing";
    }
}

// A tapped boat's fast exit ends in the same respawn: the east boat, tapped as soon as it is well
// inside the picture (x < 1000), reaches its end point 0.5 s (30 frames) later and a new east boat
// appears. So early in the game the exit crosses no other boat's way.
TEST_P(Levels, ATappedBoatRespawnsItsLaneAtTheEndOfItsExit) {
    const LevelSpec& spec = GetParam();
    const LaneSpec&  east = spec.lane(2);
    ASSERT_EQ(spec.spawnOrder[0], 2) << "the east lane spawns first";
    const double d = static_cast<double>(draws()[1] % spec.timeModulus + spec.timeBase);
    const long   tapFrame = static_cast<long>(std::ceil(60 * d * 224 / 1324)) + 1;  // from x = 1224 to 1000
    const long   endFrame = tapFrame + 30;
    GameRun look = runGame({"--level", std::to_string(spec.level), "--frames", std::to_string(tapFrame + 1)},
                           "at " + frameTime(tapFrame) + " dump tap.json\n");
    ASSERT_EQ(look.status, 0) << look.err;
    const json              atTap = look.readJson("tap.json");
    const std::vector<json> eastBoats = boatsOfLane(atTap, 2);
    ASSERT_EQ(eastBoats.size(), 1u);
    const auto [vx, vy] =
        backgroundToView(atTap, eastBoats[0]["x"].get<double>(), eastBoats[0]["y"].get<double>());
    ASSERT_GT(vx, 900);
    ASSERT_LT(vx, 1000);

    const std::string script = "at " + frameTime(tapFrame) + " tap " + std::to_string(vx) + " " +
                               std::to_string(vy) + "\nat " + frameTime(endFrame - 1) +
                               " dump before.json\nat " + frameTime(endFrame) + " dump at.json\n";
    GameRun run =
        runGame({"--level", std::to_string(spec.level), "--frames", std::to_string(endFrame + 1)}, script);
    ASSERT_EQ(run.status, 0) << run.err;
    const json before = run.readJson("before.json"), at = run.readJson("at.json");
    ASSERT_TRUE(before.is_object() && at.is_object());
    const json exiting = boatsOfLane(before, 2).at(0);
    ASSERT_EQ(exiting["actions"].size(), 1u) << "the tap replaces the crossing by the exit";
    EXPECT_NEAR(exiting["actions"][0]["actions"][0]["duration"].get<double>(), 0.5, 1e-6);
    EXPECT_TRUE(expectRespawn(before, at, east, geometry(at)));
    EXPECT_FALSE(boatsOfLane(at, 2).back()["actions"].empty()) << "no crash yet: the new boat is under way";
}

INSTANTIATE_TEST_SUITE_P(All, Levels, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelSpec>& tested) {
                             return "Level" + std::to_string(tested.param.level);
                         });

// ---- scaling -------------------------------------------------------------------------------------------

struct SizeCase {
    int    width, height;
    double scaleX, scaleY;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class ViewSize : public ::testing::TestWithParam<SizeCase> {};

// The background fills the view; everything on it keeps its background-space place, so boats start
// where they do at 1024x768.
TEST_P(ViewSize, TheBackgroundIsScaledToFillTheView) {
    const SizeCase&   c = GetParam();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    GameRun run = runGame({"--level", "1", "--frames", "1", "--size", size}, "at 0 dump start.json\n");
    GameRun reference = runGame({"--level", "1", "--frames", "1"}, "at 0 dump start.json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const json start = run.readJson("start.json");
    const json bg = dumpNodes(start, "sprite", "iPad/levelbg-")[0];
    EXPECT_FLOAT_EQ(bg["scaleX"].get<float>(), static_cast<float>(c.scaleX));
    EXPECT_FLOAT_EQ(bg["scaleY"].get<float>(), static_cast<float>(c.scaleY));
    EXPECT_NEAR(bg["x"].get<double>(), c.width / 2.0, kNear);
    EXPECT_NEAR(bg["y"].get<double>(), c.height / 2.0, kNear);
    EXPECT_EQ(dumpNodes(start, "scene")[0]["width"], c.width);
    EXPECT_EQ(dumpNodes(start, "scene")[0]["height"], c.height);

    const std::vector<json> scaled = boats(start), plain = boats(reference.readJson("start.json"));
    ASSERT_EQ(scaled.size(), plain.size());
    for (size_t i = 0; i < scaled.size(); ++i) {
        EXPECT_EQ(scaled[i]["file"], plain[i]["file"]);
        EXPECT_NEAR(scaled[i]["x"].get<double>(), plain[i]["x"].get<double>(), kNear);
        EXPECT_NEAR(scaled[i]["y"].get<double>(), plain[i]["y"].get<double>(), kNear);
        EXPECT_EQ(scaled[i]["scaleX"], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewSize,
                         ::testing::Values(SizeCase{1024, 768, 1, 1}, SizeCase{1920, 1080, 1.875, 1.40625},
                                           SizeCase{800, 600, 0.78125, 0.78125}, SizeCase{2048, 768, 2, 1}),
                         [](const ::testing::TestParamInfo<SizeCase>& tested) {
                             return std::to_string(tested.param.width) + "x" +
                                    std::to_string(tested.param.height);
                         });

// A tap in view pixels reaches the stretched level where the picture shows the button.
TEST(ViewSizeTaps, TheSoundButtonAnswersWhereItIsDrawn) {
    TempDir shared;
    RunSpec spec;
    spec.dataDir = shared.file("data");
    spec.args = {"--level", "4", "--frames", "1", "--size", "1920x1080"};
    GameRun first = runGame(spec);
    ASSERT_EQ(first.status, 0) << first.err;
    const json button = dumpNodeWithFile(first.dump, "iPad/soundonicon-ipad.png");
    ASSERT_FALSE(button.is_null());
    const auto [vx, vy] = backgroundToView(first.dump, button["x"].get<double>(), button["y"].get<double>());
    EXPECT_GT(vx, 1024);  // well outside where the button would be unscaled
    spec.args = {"--level", "4", "--seconds", "0.5", "--size", "1920x1080"};
    spec.script = "at 0.25 tap " + std::to_string(vx) + " " + std::to_string(vy) + "\n";
    GameRun second = runGame(spec);
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_EQ(second.events("store").size(), 1u);
    EXPECT_EQ(second.events("store")[0]["key"], "sound");
    EXPECT_FALSE(dumpNodeWithFile(second.dump, "iPad/soundofficon-ipad.png").is_null());
}

// ---- the heads-up display ------------------------------------------------------------------------------

struct HudCase {
    int                 level;
    std::optional<int>  highScore;  // stored under the level's key (absent: never written)
    std::optional<bool> soundOff;   // the stored "sound" key (true means sound off)
};

void PrintTo(const HudCase& c, std::ostream* os) {
    *os << "level" << c.level << " high " << (c.highScore ? std::to_string(*c.highScore) : "absent")
        << " sound " << (c.soundOff ? (*c.soundOff ? "true" : "false") : "absent");
}

class HeadsUpDisplay : public ::testing::TestWithParam<HudCase> {};

TEST_P(HeadsUpDisplay, ShowsZeroTheStoredHighScoreAndTheStoredSoundSetting) {
    const HudCase&    c = GetParam();
    TempDir           shared;
    const std::string dataDir = shared.file("data");
    fs::create_directories(dataDir);
    // Written by the store itself before the run, as an earlier game would have left it. Another
    // level's high score is stored too: it must not show.
    eng::StoreFile::setPath(dataDir + "/settings.db");
    auto*     store = eng::UserDefault::getInstance();
    const int other = c.level % 5 + 1;
    store->setIntegerForKey(("highscoreL" + std::to_string(other)).c_str(), 98700);
    if (c.highScore) store->setIntegerForKey(("highscoreL" + std::to_string(c.level)).c_str(), *c.highScore);
    if (c.soundOff) store->setBoolForKey("sound", *c.soundOff);
    eng::StoreFile::close();
    eng::StoreFile::setPath("");

    RunSpec spec;
    spec.dataDir = dataDir;
    spec.args = {"--level", std::to_string(c.level), "--frames", "1"};
    GameRun run = runGame(spec);
    ASSERT_EQ(run.status, 0) << run.err;
    const json panel = dumpNodeWithFile(run.dump, "iPad/lblscore-ipad.png");
    ASSERT_FALSE(panel.is_null());
    const double        pw = panel["width"], ph = panel["height"];
    std::optional<json> scoreLabel, highLabel;
    for (const json& l : dumpNodes(run.dump, "label")) {
        if (std::abs(l["y"].get<double>() - (ph * 0.5 - 15)) > kNear) continue;
        if (std::abs(l["x"].get<double>() - (pw * 0.5 - 120)) < kNear) scoreLabel = l;
        if (std::abs(l["x"].get<double>() - (pw * 0.5 + 110)) < kNear) highLabel = l;
    }
    ASSERT_TRUE(scoreLabel && highLabel) << "the two labels sit on the score panel";
    EXPECT_EQ((*scoreLabel)["text"], "0");
    EXPECT_EQ((*highLabel)["text"], std::to_string(c.highScore.value_or(0)));
    for (const json* l : {&*scoreLabel, &*highLabel}) {
        EXPECT_EQ((*l)["file"], "fonts/arial.ttf");
        EXPECT_EQ((*l)["z"], 1);
        EXPECT_EQ((*l)["visible"], true);
    }
    const bool        off = c.soundOff.value_or(false);
    const std::string shown = off ? "iPad/soundofficon-ipad.png" : "iPad/soundonicon-ipad.png";
    const std::string hidden = off ? "iPad/soundonicon-ipad.png" : "iPad/soundofficon-ipad.png";
    EXPECT_FALSE(dumpNodeWithFile(run.dump, shown).is_null());
    EXPECT_TRUE(dumpNodes(run.dump, "", hidden).empty());
    for (const char* f : {"iPad/homeicon-ipad.png", "iPad/menuicon-ipad.png", "iPad/pauseicon-ipad.png"})
        EXPECT_EQ(dumpNodeWithFile(run.dump, f)["type"], "item") << f;
    EXPECT_TRUE(run.events("store").empty()) << "set-up only reads the store";
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadsUpDisplay,
                         ::testing::Values(HudCase{1, std::nullopt, std::nullopt}, HudCase{1, 1200, true},
                                           HudCase{2, 300, false}, HudCase{3, std::nullopt, true},
                                           HudCase{4, 2147483647, std::nullopt}, HudCase{5, 100, false},
                                           HudCase{5, std::nullopt, true}),
                         [](const ::testing::TestParamInfo<HudCase>& tested) {
                             return "Case" + std::to_string(tested.index) + "Level" +
                                    std::to_string(tested.param.level);
                         });

}  // namespace
