// The program's outputs and its data folder under real faults: device nodes and FIFOs given as
// outputs stay what they are and are written in place, a failed output gives one line and status 3,
// a planted link is never followed, and a full data folder still has its stored settings honoured.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game_run.h"
#include "tests/scratch_mount.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

bool isCharDevice(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The lines the program itself wrote to stderr (the game's log lines go there too).
std::vector<std::string> programLines(const GameRun& run) {
    std::vector<std::string> out;
    size_t                   start = 0;
    for (size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1)
        if (run.err.compare(start, 9, "skerrow: ") == 0) out.push_back(run.err.substr(start, end - start));
    return out;
}

GameRun runWith(std::vector<std::string> args, const std::string& script = {}) {
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--frames", "3", "--data-dir", "data"};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.script = script;
    return runGame(spec);
}

// Device nodes made in the test's own folder, as absolute paths.
struct Devices {
    TempDir     dir;
    std::string null = dir.file("null"), full = dir.file("full"), why;
    bool        made = makeDeviceNode(null, 1, 3, why) && makeDeviceNode(full, 1, 7, why);
};

TEST(Outputs, DeviceNodesAreWrittenInPlaceAndStayDevices) {
    Devices d;
    if (!d.made) GTEST_SKIP() << d.why;
    const GameRun run = runWith({"--dump", d.null, "--screenshot", d.null, "--trace", d.null},
                                "at 0 dump " + d.null + "\nat 0 screenshot " + d.null + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(programLines(run).empty()) << run.err;
    EXPECT_TRUE(isCharDevice(d.null));
}

// /dev/stdout is a link to the descriptor: the dump goes to the program's standard output (here a
// file), and the link is left as it is.
TEST(Outputs, ADumpToStandardOutputLeavesTheLinkAlone) {
    struct stat before {};
    ASSERT_EQ(lstat("/dev/stdout", &before), 0);
    const GameRun run = runWith({"--dump", "/dev/stdout", "--trace", "/dev/stderr"});
    EXPECT_EQ(run.status, 0) << run.err;
    const json dump = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(dump.is_object()) << run.out.substr(0, 200);
    EXPECT_EQ(dump["scene"], "skerrow");
    EXPECT_NE(run.err.find("\"ev\":\"scene\""), std::string::npos) << "the trace went to stderr";
    struct stat after {};
    ASSERT_EQ(lstat("/dev/stdout", &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
}

struct FailedOutput {
    const char*              name;
    std::vector<std::string> args;    // "FULL" stands for the full device
    std::string              script;  // likewise
    std::string              says;    // the one line starts with this
};

void PrintTo(const FailedOutput& c, std::ostream* os) { *os << c.name; }

class FailedOutputs : public ::testing::TestWithParam<FailedOutput> {};

std::string withDevice(std::string s, const std::string& device) {
    for (size_t p; (p = s.find("FULL")) != std::string::npos;) s.replace(p, 4, device);
    return s;
}

TEST_P(FailedOutputs, GiveOneLineAndStatusThree) {
    const FailedOutput& c = GetParam();
    Devices             d;
    if (!d.made) GTEST_SKIP() << d.why;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(withDevice(a, d.full));
    const GameRun run = runWith(args, withDevice(c.script, d.full));
    EXPECT_EQ(run.status, 3) << run.err;
    const auto lines = programLines(run);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("skerrow: " + c.says)) << lines[0];
    EXPECT_NE(lines[0].find(d.full), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
    EXPECT_TRUE(isCharDevice(d.full));
}

const FailedOutput kFailedOutputs[] = {
    {"Dump", {"--dump", "FULL"}, "", "--dump:"},
    {"Screenshot", {"--screenshot", "FULL"}, "", "--screenshot:"},
    {"Trace", {"--trace", "FULL"}, "", "--trace:"},
    {"ScriptDump", {}, "# a comment\nat 0 dump FULL\n", "script.txt:2:"},
    {"ScriptScreenshot", {}, "at 0 screenshot FULL\n", "script.txt:1:"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FailedOutputs, ::testing::ValuesIn(kFailedOutputs),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Outputs, AFifoGetsTheDumpInPlace) {
    TempDir           dir;
    const std::string fifo = dir.file("dump.pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string   received;
    std::thread   reader([&] { received = readFile(fifo); });
    const GameRun run = runWith({"--dump", fifo});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    const json dump = json::parse(received, nullptr, false);
    ASSERT_TRUE(dump.is_object()) << received.substr(0, 200);
    EXPECT_EQ(dump["scene"], "skerrow");
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A reader that goes away after one line: the rest of the trace cannot be written, which is a
// failed output (status 3, one line), not a silent death by SIGPIPE.
TEST(Outputs, ATraceWhoseReaderLeavesIsAFailedOutput) {
    TempDir           dir;
    const std::string fifo = dir.file("trace.pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string first;
    std::thread reader([&] {
        FILE* in = fopen(fifo.c_str(), "r");
        char  line[4096];
        if (in && fgets(line, sizeof line, in)) first = line;
        if (in) fclose(in);
    });
    // A level with the bot traces every few frames, so writes go on after the reader has left.
    const GameRun run = runWith({"--trace", fifo, "--level", "1", "--autoplay", "--frames", "1800"});
    reader.join();
    EXPECT_TRUE(json::parse(first, nullptr, false).is_object()) << first;
    EXPECT_EQ(run.status, 3) << run.err;
    const auto lines = programLines(run);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("skerrow: --trace:")) << lines[0];
    EXPECT_NE(lines[0].find("Broken pipe"), std::string::npos) << lines[0];
}

// Links planted where the old writer put its temporaries lead out of the run's folder.
TEST(Outputs, PlantedLinksAtTheOldTemporaryNamesAreNeverFollowed) {
    TempDir           outside;
    const std::string victim = outside.file("victim");
    writeFile(victim, "precious");
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--headless", "--no-java", "--frames", "3", "--data-dir", "data", "--dump", "end.json"};
    GameRun first = runGame(spec);  // makes the folder; then links are planted and the run repeated
    ASSERT_EQ(first.status, 0) << first.err;
    for (const char* name : {"end.json.tmp", ".end.json.tmp"}) fs::create_symlink(victim, first.file(name));
    fs::remove(first.file("end.json"));
    fs::create_symlink(victim, first.file("end.json"));
    spec.args[5] = first.file("data");
    spec.args[7] = first.file("end.json");
    const GameRun again = runGame(spec);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(first.file("end.json"))));
    EXPECT_TRUE(json::parse(readFile(first.file("end.json")), nullptr, false).is_object());
}

// ---- a full data folder --------------------------------------------------------------------------

void seed(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char*     message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A data folder that cannot be written and holds nothing yet: one line says so truly (not SQLite's
// "No such file or directory" for the file it could not make), and the run plays in a temporary
// folder of its own, removed at the end.
TEST(Outputs, AnEmptyReadOnlyDataFolderIsSaidInOneLine) {
    TempDir           dir, tmp;
    ScratchMount      disk;
    const std::string data = dir.file("data");
    fs::create_directories(data);
    if (!disk.mount(data, 64)) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.makeReadOnly());
    RunSpec spec;
    spec.dataDir = data;
    spec.args = {"--level", "1", "--frames", "30"};
    spec.script = "at 0.2 tap 950 740\n";  // the pause button: the sound or pause may be stored
    spec.env = {"TMPDIR=" + tmp.path()};
    const GameRun run = runGame(spec);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "skerrow: cannot use the data folder " + data +
                  " (it cannot be written: Read-only file system); settings and scores last for this "
                  "run only\n");
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the run's temporary folder is left";
}

TEST(Outputs, AFullDataFolderStillHonoursTheStoredHighScoreAndSound) {
    TempDir           dir;
    ScratchMount      disk;
    const std::string data = dir.file("data");
    fs::create_directories(data);
    if (!disk.mount(data, 256)) GTEST_SKIP() << disk.why();
    // sound = true is the game's "sound off".
    seed(data + "/settings.db",
         "PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
         "INSERT INTO settings VALUES('highscoreL1', 4200), ('sound', 1);");
    ASSERT_FALSE(fs::exists(data + "/settings.db-wal")) << "the seed should be all in the main file";
    ASSERT_TRUE(disk.fill());

    RunSpec title;
    title.dataDir = data;
    title.args = {"--frames", "30"};
    const GameRun atTitle = runGame(title);
    EXPECT_EQ(atTitle.status, 0) << atTitle.err;
    for (const json& e : atTitle.events("music")) EXPECT_NE(e.value("action", ""), "play") << e.dump();
    std::vector<std::string> settingsLines;
    for (const json& e : atTitle.events("log"))
        if (e.value("text", "").starts_with("settings:")) settingsLines.push_back(e["text"]);
    ASSERT_EQ(settingsLines.size(), 1u) << "one line says the file cannot be written";
    EXPECT_NE(settingsLines[0].find("cannot write"), std::string::npos) << settingsLines[0];

    RunSpec level = title;
    level.args = {"--level", "1", "--frames", "30"};
    const GameRun inLevel = runGame(level);
    EXPECT_EQ(inLevel.status, 0) << inLevel.err;
    EXPECT_EQ(dumpNodes(inLevel.dump, "label").size(), 2u);
    bool shown = false;
    for (const json& n : dumpNodes(inLevel.dump, "label")) shown |= n.value("text", "") == "4200";
    EXPECT_TRUE(shown) << "the stored high score should show";
    for (const json& e : inLevel.events("sfx")) EXPECT_NE(e.value("action", ""), "play") << e.dump();
}

}  // namespace
